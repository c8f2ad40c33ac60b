// The pause on POSIX: one key press from the controlling terminal, never
// from standard input, without echo.
//
// The terminal is borrowed: its own modes are saved, and the pause's modes
// (no echo, a key at a time, signal keys still on) are set only while the
// pause waits, and only while the program's process group is the terminal's
// foreground. These are all the ways into and out of the pause's modes:
//
//   into:   take_terminal, at the start of a wait and whenever the wait goes
//           on without them: after a stop and continue, after a stop that the
//           system discarded (an orphaned process group, PID 1), after modes
//           that someone else set; the modes found then are the ones saved.
//   out of: restore_modes, the one act of putting the saved modes back:
//           from leave_pause, after the key or when the wait ends without
//           one; when the wait finds its group out of the foreground (the
//           foreground taken without a stop); from on_signal, before a stop
//           signal stops the program or a fatal one ends it; and from
//           restore_modes_at_exit, for a restore that failed.
//
// wait_key hands out a code kept from an earlier key if it can, or else
// opens the terminal, enters the pause, reads a key and leaves the pause.
// What was typed after the key stays in the terminal, for standard input,
// the next pause or the shell; what was read past it to learn that it had
// ended goes to standard input when that is the terminal, or else begins the
// next key (key_store.h).
#include "console/console.h"
#include "console/internal.h"
#include "console/key_store.h"
#include "console/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The pause's state, in three parts: the terminal, what the signal handlers
// share with the wait, and the prompt still to show. All of it is changed
// with the handled signals blocked, or in their handlers.

// The controlling terminal, opened on the first wait and kept.
struct {
    bool tried = false;     // the first wait has looked for it
    int fd = -1;            // never 0, 1 or 2, which are the dialogue's; -1: none, or hung up
    bool is_stdout = false; // standard output goes to it: the prompt is there already
    bool is_stdin = false;  // standard input comes from it: what is typed past a key is its
    termios own_modes;      // the modes it had when the pause took it
    termios pause_modes;    // own_modes without echo and line mode
} terminal;

// What the signal handlers (on_signal) share with the wait.
struct {
    volatile sig_atomic_t restore_due = false; // own_modes are still to be put back
    volatile sig_atomic_t stopped = false;     // a stop gave the modes back and stopped the program
    volatile sig_atomic_t continued = false;   // SIGCONT came: the wait takes the terminal up again
    struct sigaction action;                   // of the handled signals while the pause waits
    sigset_t outside;                          // the signal mask that wait_key was called with
    sigset_t wake; // the mask that the pause sleeps under: outside, and SIGCONT
} signals;

// The prompt, for a terminal that is not standard output: shown once the
// pause has the terminal in the foreground, after a line end when it is
// shown again after a stop.
struct {
    char text[1 + sizeof continue_prompt];
    std::size_t length = 0; // of text; 0: nothing to show
    std::size_t shown = 0;  // of length, written
} prompt;

// The keys read, for this pause and the ones after it.
key_store keys;

// How long the pause naps when its sleep fails for want of resources
// (EAGAIN), and how often in a row before it gives up the wait.
const int retry_nap_ms = 5;
const int max_sleep_retries = 100;
int sleep_retries = 0; // failed in a row so far

void queue_prompt(bool on_a_new_line) {
    prompt.length = prompt.shown = 0;
    if (on_a_new_line)
        prompt.text[prompt.length++] = '\n';
    std::memcpy(prompt.text + prompt.length, continue_prompt, sizeof continue_prompt - 1);
    prompt.length += sizeof continue_prompt - 1;
}

bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool foreground() {
    return tcgetpgrp(terminal.fd) == getpgrp();
}

// set_modes, take_terminal, restore_modes and holds_terminal run in
// on_signal too, or with the handled signals blocked (in the pause and at
// the exit): they use only async-signal-safe calls.

// TCSANOW, never a flush: what the user typed ahead stays.
bool set_modes(const termios &modes) {
    while (tcsetattr(terminal.fd, TCSANOW, &modes) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Sets the pause's modes. The modes the terminal has now become the saved
// ones, unless they are the pause's own still to be given back.
bool take_terminal() {
    termios now;
    if (tcgetattr(terminal.fd, &now) != 0)
        return false;
    if (!(signals.restore_due && same_modes(now, terminal.pause_modes))) {
        terminal.own_modes = now;
        terminal.pause_modes = now;
        terminal.pause_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        terminal.pause_modes.c_cc[VMIN] = 1;
        terminal.pause_modes.c_cc[VTIME] = 0;
    }
    if (!set_modes(terminal.pause_modes))
        return false;
    signals.restore_due = true;
    return true;
}

// Puts the terminal's own modes back, if it still has the pause's: modes
// that someone set meanwhile are the terminal's own and stay. A restore that
// fails stays due, and is tried again at the next pause or at the exit.
// SIGTTOU is blocked, so this works from the background too.
void restore_modes() {
    if (!signals.restore_due)
        return;
    termios now;
    if (tcgetattr(terminal.fd, &now) != 0 ||
        (same_modes(now, terminal.pause_modes) && !set_modes(terminal.own_modes)))
        return;
    signals.restore_due = false;
}

// Whether the terminal has the pause's modes.
bool holds_terminal() {
    termios now;
    return signals.restore_due && tcgetattr(terminal.fd, &now) == 0 &&
           same_modes(now, terminal.pause_modes);
}

// A handled signal while the pause waits (the handled signals are blocked
// meanwhile, sa_mask):
//   1. SIGCONT only tells the wait to take the terminal up again (continued).
//   2. Any other: the terminal's own modes go back first.
//   3. The signal gets its default action and is raised again, then let in:
//      a fatal one ends the program there, a stop stops it there.
//   4. Still here after a fatal one (PID 1 of a PID namespace, where the
//      system drops it): end as it would have, 128 + its number.
//   5. Back from a stop: block it again, give it the pause's action again,
//      and tell the wait (stopped) when a SIGCONT waits behind the mask.
void on_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGCONT) {
        signals.continued = true;
        errno = saved_errno;
        return;
    }
    restore_modes();
    // Let the signal's default action happen, death or a stop, as soon as it
    // is let in. A signal of the same kind that came meanwhile is the same
    // pending signal, so two quick Ctrl-Z stop the program once.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(sig, &default_action, nullptr);
    raise(sig);
    sigset_t just_sig;
    sigemptyset(&just_sig);
    sigaddset(&just_sig, sig);
    sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
    if (!is_stop_signal(sig)) {
        // Still here: as PID 1 of a PID namespace the system drops a signal
        // at its default action. End as that signal would have.
        _exit(128 + sig);
    }
    sigprocmask(SIG_BLOCK, &just_sig, nullptr);
    sigaction(sig, &signals.action, nullptr);
    // Continued after a stop, whose SIGCONT waits behind the blocked signals;
    // without one the system discarded the stop (an orphaned process group,
    // PID 1). Either way the wait takes its modes up again.
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1)
        signals.stopped = true;
    errno = saved_errno;
}

// The terminal is opened on its own (not shared with the shell), and
// non-blocking, so that nothing blocks with the signals blocked.
bool open_tty() {
    if (terminal.tried)
        return terminal.fd >= 0;
    terminal.tried = true;
    do
        terminal.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (terminal.fd < 0 && errno == EINTR);
    if (terminal.fd >= 0 && (terminal.fd <= STDERR_FILENO || !can_sleep_on(terminal.fd))) {
        // 0, 1 or 2 was closed at start: keep those free. Where the sleep
        // takes low descriptors only, the lowest free one above 2.
        int moved = fcntl(terminal.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(terminal.fd);
        if (moved >= 0 && !can_sleep_on(moved)) {
            close(moved);
            moved = -1;
        }
        terminal.fd = moved;
    }
    if (terminal.fd < 0) {
        terminal.fd = -1;
        return false;
    }
    // The terminal of this session is the one standard output goes to, or
    // standard input comes from: /dev/tty has a device number of its own.
    terminal.is_stdout = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
    terminal.is_stdin = isatty(STDIN_FILENO) && tcgetsid(STDIN_FILENO) == getsid(0);
    signals.action.sa_handler = on_signal;
    signals.action.sa_mask = learn_signals();
    signals.action.sa_flags = 0; // no SA_RESTART: a handler ends the sleep it interrupts
    return true;
}

// The terminal has hung up: give back what can be, and wait no more.
void lose_tty() {
    restore_modes();
    close(terminal.fd);
    terminal.fd = -1;
    signals.restore_due = false;
}

// The whole pause runs with every handled signal blocked. They are let in
// only where the pause sleeps: in sleep_on, which lets them in and blocks
// them again atomically, and in a read from the background, whose SIGTTIN
// stops the job as job control has it. So a signal never lands half-way
// through a switch, nor between the read of the key and the end of the
// pause; one that comes then waits, and meets the action it had at start.
// The handlers are installed only for the pause; outside it every signal has
// the action it had at start.
void enter_pause() {
    sigprocmask(SIG_BLOCK, &learn_signals(), &signals.outside);
    set_pause_actions(signals.action);
    // The pause sleeps with the mask it was called with, but always lets in
    // SIGCONT, which tells it to take the terminal up again.
    signals.wake = signals.outside;
    sigdelset(&signals.wake, SIGCONT);
    signals.continued = false;
    signals.stopped = false;
    if (terminal.is_stdout)
        prompt.length = prompt.shown = 0;
    else
        queue_prompt(false); // shown once the pause has the terminal in the foreground
}

void leave_pause() {
    if (terminal.fd >= 0)
        restore_modes();
    restore_start_actions();
    sigprocmask(SIG_SETMASK, &signals.outside, nullptr);
    // The prompt's line on the terminal is the pause's own: end it. Written
    // with the signals let in, so that a stopped terminal holds off nothing.
    if (terminal.fd >= 0 && !terminal.is_stdout && prompt.shown > 0 && foreground())
        write_all(terminal.fd, "\n", 1);
}

// Back from a stop, or a continue: the prompt again, once for a stop, and
// for a continue that finds the modes gone. A key begun before the stop is
// taken up without it: its codes read before the stop stay the key's.
void take_up_the_wait() {
    bool again = signals.stopped || !holds_terminal();
    signals.continued = false;
    signals.stopped = false;
    if (again && keys.read == 0)
        queue_prompt(true);
}

// Whether the terminal says that it sends UTF-8; where the system cannot
// tell, it is taken to.
bool utf8_terminal() {
#ifdef IUTF8
    return (terminal.own_modes.c_iflag & IUTF8) != 0;
#else
    return true;
#endif
}

// How long the rest of a key begun may still take to come; -1: the wait is
// over.
int rest_wait() {
    return rest_wait_ms(keys, clock_ms(), utf8_terminal());
}

// Reads one code of the terminal into the key's store, with the signals of
// `let_in` let in meanwhile (nullptr: none). One code at a time: what
// follows the key stays in the terminal. Returns as read does.
ssize_t read_code(const sigset_t *let_in, unsigned char &code) {
    sigset_t inside;
    if (let_in)
        sigprocmask(SIG_SETMASK, let_in, &inside);
    ssize_t r = read(terminal.fd, &code, 1);
    int error = errno;
    if (let_in)
        sigprocmask(SIG_SETMASK, &inside, nullptr);
    errno = error;
    return r;
}

// Puts a code read into the store; false once the key is whole, and the
// wait over.
bool goes_on_after(unsigned char code) {
    return !add_code(keys, code, clock_ms());
}

// The wait for the rest of a key goes on after a signal or a retry: in full.
bool wait_on() {
    wait_again(keys, clock_ms());
    return true;
}

// One round of the wait in the background, or with the foreground taken
// without a stop (a shell that took the terminal back): the modes go back to
// the terminal, and a read stops the job, unless it may not (SIGTTIN ignored
// or blocked, an orphaned process group), when the pause cannot wait.
// Nothing is written to the terminal from the background. False when the
// wait is over.
bool wait_in_background() {
    restore_modes();
    unsigned char code;
    ssize_t r = read_code(&signals.wake, code);
    if (r > 0)
        return goes_on_after(code);
    if (r == 0) {
        lose_tty();
        return false;
    }
    // A signal came, or the foreground came back meanwhile: the next round
    // sleeps or reads again.
    return (errno == EINTR || foreground()) && wait_on();
}

// One round of the wait in the foreground, in the pause's modes: a sleep
// until the terminal has a code or takes more of the prompt, a signal comes,
// or the rest of a key begun is overdue. The prompt is written only when the
// sleep says that the terminal takes it, so a terminal whose output is
// stopped (Ctrl-S) never holds off a signal. False when the wait is over.
bool wait_in_foreground() {
    if (!holds_terminal() && !take_terminal())
        return false; // the pause cannot have its modes: as without a terminal
    int timeout = -1; // no key begun: no end
    if (keys.read > 0 && (timeout = rest_wait()) < 0)
        return false; // the rest of the key did not come in time
    bool showing = prompt.shown < prompt.length;
    bool readable, writable;
    int ready = sleep_on(terminal.fd, showing, timeout, signals.wake, readable, writable);
    if (ready < 0 && errno == EAGAIN && ++sleep_retries <= max_sleep_retries) {
        nap(retry_nap_ms, signals.wake);
        return wait_on();
    }
    sleep_retries = 0;
    if (ready < 0)
        return errno == EINTR && wait_on();
    if (ready == 0)
        return false; // the rest of the key did not come in time
    if (showing && writable) {
        ssize_t w = write(terminal.fd, prompt.text + prompt.shown, prompt.length - prompt.shown);
        if (w > 0)
            prompt.shown += static_cast<std::size_t>(w);
    }
    if (!readable)
        return true;
    unsigned char code;
    ssize_t r = read_code(nullptr, code);
    // EIO: moved to the background just now, or hung up. Back in the
    // foreground (a stop and fg may have come between), the terminal itself
    // tells which: a hung-up one fails the read again.
    if (r < 0 && errno == EIO) {
        if (!foreground())
            return true;
        r = read_code(nullptr, code);
    }
    if (r > 0)
        return goes_on_after(code);
    if (r < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    lose_tty();
    return false;
}

// Reads the codes of one key into the store, a round at a time, until the
// key is whole or the wait is over. The rest of a sequence is waited for in
// the same rounds as the key, so that a signal, a stop or a hang-up in the
// middle of one is met as anywhere else.
void read_key() {
    for (;;) {
        if (signals.continued || signals.stopped)
            take_up_the_wait();
        pid_t group = tcgetpgrp(terminal.fd);
        if (group < 0)
            return; // no terminal for this session any more
        if (!(group == getpgrp() ? wait_in_foreground() : wait_in_background()))
            return;
    }
}

// The codes read past the key are what the user typed next. On the
// terminal that standard input reads too, they are its next input (Alt+[
// then 3 Enter: the 3 and Enter are the menu's); elsewhere they stay here,
// and begin the next key.
void hand_on_typed_ahead() {
    std::size_t n;
    const unsigned char *codes = past_key(keys, n);
    if (n > 0 && terminal.is_stdin && pass_to_input(codes, n))
        drop_past_key(keys);
}

} // namespace

int wait_key() {
    flush_output();
    if (keys.read > 0) {
        int code = take_code(keys, clock_ms(), utf8_terminal());
        if (code >= 0)
            return code;
    }
    if (open_tty()) {
        enter_pause();
        read_key();
        leave_pause();
    }
    if (!end_key(keys))
        return -1;
    hand_on_typed_ahead();
    return take_code(keys, clock_ms(), utf8_terminal());
}

void restore_modes_at_exit() {
    if (terminal.fd < 0)
        return;
    sigset_t now;
    sigprocmask(SIG_BLOCK, &learn_signals(), &now);
    restore_modes();
    sigprocmask(SIG_SETMASK, &now, nullptr);
}
