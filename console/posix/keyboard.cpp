// The pause: one keystroke from the controlling terminal, without echo.
//
// The terminal is borrowed. Its own modes are saved and the pause's modes
// (no echo, a key at a time, signal keys still on) are set only while the
// pause waits, and only while the program's process group is the terminal's
// foreground. These are all the ways into and out of the pause's modes:
//
//   into:   take_terminal, at the start of a wait and whenever the wait goes
//           on without them: after a stop and continue, after a stop that the
//           system discarded (an orphaned process group, PID 1), after modes
//           that someone else set; the modes found then are the ones saved.
//   out of: give_back, after the key or when the wait ends without one, and
//           when the wait finds its group out of the foreground (the
//           foreground taken without a stop); on_signal, before a stop
//           signal stops the program or a fatal one ends it.
//
// The whole pause runs with every handled signal blocked. They are let in
// only where the pause sleeps: in ppoll (pselect where the system has no
// ppoll), which lets them in and blocks them again atomically, and in a read
// from the background, whose SIGTTIN stops the job as job control has it.
// So a signal never lands half-way through a switch, nor between the read of
// the key and the end of the pause; one that comes then waits, and meets the
// action it had at start. The handlers are installed only for the pause;
// outside it every signal has the action it had at start.
//
// Nothing blocks with the signals blocked: the terminal is open non-blocking
// (its own open, not shared with the shell), and its prompt is written only
// when the sleep says the terminal takes it, so a terminal whose output is
// stopped (Ctrl-S) never holds off a signal. Nothing is written to the
// terminal from the background. TCSANOW throughout: what the user typed
// ahead stays.
//
// A pause takes from the terminal the codes of one key and no more (key.h):
// it reads one code at a time, and waits a short while for the rest of a
// sequence, in the same wait as for the key, so a signal, a stop or a
// hang-up in the middle of one is met as anywhere else. The codes read
// before a stop stay the key's. Everything after the key stays in the
// terminal, for standard input, the next pause or the shell.
#include "console/console.h"
#include "console/internal.h"
#include "console/key.h"
#include "console/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The controlling terminal, opened on the first wait and kept: -2 not yet
// opened, -1 none. Never 0, 1 or 2, which belong to the dialogue.
int tty = -2;
bool tty_is_stdout = false; // else the pause shows its prompt on the terminal itself

termios saved_modes; // the terminal's own modes
termios pause_modes; // saved_modes without echo and line mode

// Set and read with the handled signals blocked, or in their handlers.
volatile sig_atomic_t taken = false;     // saved_modes are still to be put back
volatile sig_atomic_t stopped = false;   // a stop gave the modes back, and stopped the program
volatile sig_atomic_t continued = false; // SIGCONT came

struct sigaction in_pause;

// The codes of the last key, read one at a time. Each counts as a keystroke
// (an arrow key sends three), so the later pauses take them from here. After
// them may come one code that was read only to learn that the key had ended
// (a Latin-1 é, then the next key within the wait): the start of the next key.
// A sequence longer than a key is read to its end, and its codes past
// max_key_codes are dropped.
unsigned char codes[max_read_codes];
std::size_t codes_len = 0; // codes read
std::size_t key_len = 0;   // of those, the key's
std::size_t key_pos = 0;   // of the key's, those handed out

// How long the rest of a key's sequence may take to come after its last code
// (terminal libraries wait about as long).
const timespec sequence_wait = {0, 50 * 1000 * 1000};
// How long a sequence cut at max_key_codes may still take to end, however
// fast its codes come (Alt+[ and a digit held down).
const timespec overlong_wait = {0, 200 * 1000 * 1000};
timespec cut_at; // when a key reached max_key_codes
// How long the pause naps when its sleep fails for want of resources
// (EAGAIN), and how often in a row before it gives up the wait.
const timespec retry_nap = {0, 5 * 1000 * 1000};
const int max_retries = 100;

// What the pause still has to show on the terminal.
char shown[2 * sizeof continue_prompt];
std::size_t shown_pos = 0;
std::size_t shown_len = 0;

bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool foreground() {
    return tcgetpgrp(tty) == getpgrp();
}

// These run with the handled signals blocked, or in a handler, and use only
// async-signal-safe calls.

bool set_modes(const termios &modes) {
    while (tcsetattr(tty, TCSANOW, &modes) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Sets the pause's modes. The modes the terminal has now become the saved
// ones, unless they are the pause's own still to be given back.
bool take_terminal() {
    termios now;
    if (tcgetattr(tty, &now) != 0)
        return false;
    if (!(taken && same_modes(now, pause_modes))) {
        saved_modes = now;
        pause_modes = now;
        pause_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        pause_modes.c_cc[VMIN] = 1;
        pause_modes.c_cc[VTIME] = 0;
    }
    if (!set_modes(pause_modes))
        return false;
    taken = true;
    return true;
}

// Puts the saved modes back, if the terminal still has the pause's: modes
// that someone set meanwhile are the terminal's own and stay. A restore that
// fails stays due, and is tried again at the next pause or at the exit.
// SIGTTOU is blocked, so this works from the background too.
void give_back() {
    if (!taken)
        return;
    termios now;
    if (tcgetattr(tty, &now) != 0 || (same_modes(now, pause_modes) && !set_modes(saved_modes)))
        return;
    taken = false;
}

// Whether the terminal has the pause's modes.
bool holds_terminal() {
    termios now;
    return taken && tcgetattr(tty, &now) == 0 && same_modes(now, pause_modes);
}

void on_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGCONT) {
        continued = true;
        errno = saved_errno;
        return;
    }
    give_back();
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
    sigaction(sig, &in_pause, nullptr);
    // Continued after a stop, whose SIGCONT waits behind the blocked signals;
    // without one the system discarded the stop (an orphaned process group,
    // PID 1). Either way the wait takes its modes up again.
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1)
        stopped = true;
    errno = saved_errno;
}

bool open_tty() {
    if (tty != -2)
        return tty >= 0;
    do
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (tty < 0 && errno == EINTR);
    if (tty >= 0 && (tty <= STDERR_FILENO || !can_sleep_on(tty))) {
        // 0, 1 or 2 was closed at start: keep those free. Where the sleep
        // takes low descriptors only, the lowest free one above 2.
        int moved = fcntl(tty, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(tty);
        if (moved >= 0 && !can_sleep_on(moved)) {
            close(moved);
            moved = -1;
        }
        tty = moved;
    }
    if (tty < 0) {
        tty = -1;
        return false;
    }
    // The terminal of this session is the one standard output goes to.
    tty_is_stdout = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
    in_pause.sa_handler = on_signal;
    in_pause.sa_mask = learn_signals();
    in_pause.sa_flags = 0; // no SA_RESTART: a handler ends the sleep it interrupts
    return true;
}

// The terminal has hung up: give back what can be, and wait no more.
void lose_tty() {
    give_back();
    close(tty);
    tty = -1;
    taken = false;
}

void show(const char *text) {
    std::size_t n = std::strlen(text);
    if (shown_len + n <= sizeof shown) {
        std::memcpy(shown + shown_len, text, n);
        shown_len += n;
    }
}

// The key's length once the codes read show it whole (0 while it may go on),
// after another code was read.
std::size_t took_code() {
    if (++codes_len == max_key_codes)
        clock_gettime(CLOCK_MONOTONIC, &cut_at);
    return key_length(codes, codes_len, true);
}

// Whether the terminal says that it sends UTF-8; where the system cannot
// tell, it is taken to.
bool utf8_terminal() {
#ifdef IUTF8
    return (saved_modes.c_iflag & IUTF8) != 0;
#else
    return true;
#endif
}

// How long the rest of a key begun may take to come: into `left`.
const timespec *rest_wait(timespec &left) {
    // A terminal that does not send UTF-8 sends é as one byte: only the
    // continuation bytes already there are the key's.
    if (!utf8_terminal() && key_awaits_text(codes, codes_len)) {
        left = {0, 0};
        return &left;
    }
    if (codes_len < max_key_codes)
        return &sequence_wait;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long passed = (now.tv_sec - cut_at.tv_sec) * 1000000000LL + (now.tv_nsec - cut_at.tv_nsec);
    long long rest = overlong_wait.tv_nsec - passed;
    if (rest < 0)
        rest = 0;
    if (rest > sequence_wait.tv_nsec)
        rest = sequence_wait.tv_nsec;
    left = {0, static_cast<long>(rest)};
    return &left;
}

// The key when the wait ends without the rest of it: what was read of it.
std::size_t codes_read() {
    return codes_len > 0 ? key_length(codes, codes_len, false) : 0;
}

// The wait itself: reads one key's codes into `codes`, and returns how many
// are the key's, or 0 when the pause ends without a key. Runs with the
// handled signals blocked; `wake` is the mask under which it sleeps.
std::size_t wait_for_key(const sigset_t &wake) {
    if (!tty_is_stdout)
        show(continue_prompt); // shown once the pause has the terminal in the foreground
    int retries = 0;
    for (;;) {
        if (continued || stopped) {
            // Back from a stop, or a continue: the prompt again, once for a
            // stop, and for a continue that finds the modes gone.
            // A key begun before the stop is taken up without it.
            bool again = stopped || !holds_terminal();
            continued = false;
            stopped = false;
            if (again && codes_len == 0) {
                shown_pos = shown_len = 0;
                show("\n");
                show(continue_prompt);
            }
        }
        pid_t group = tcgetpgrp(tty);
        if (group < 0)
            return codes_read(); // no terminal for this session any more
        if (group != getpgrp()) {
            // In the background, or the foreground taken without a stop (a
            // shell that took the terminal back): the modes go back to the
            // terminal, and a read stops the job, unless it may not (SIGTTIN
            // ignored or blocked, an orphaned process group), when the pause
            // cannot wait.
            give_back();
            sigset_t inside;
            sigprocmask(SIG_SETMASK, &wake, &inside);
            ssize_t r = read(tty, codes + codes_len, 1);
            int error = errno;
            sigprocmask(SIG_SETMASK, &inside, nullptr);
            if (r > 0) {
                if (std::size_t n = took_code())
                    return n;
                continue;
            }
            if (r == 0) {
                lose_tty();
                return codes_read();
            }
            // A signal came, or the foreground came back meanwhile: the next
            // round sleeps or reads again. Anything else ends the pause.
            if (error != EINTR && !foreground())
                return codes_read();
            continue;
        }
        if (!holds_terminal() && !take_terminal())
            return codes_read(); // the pause cannot have its modes: as without a terminal
        // In the foreground here: nothing is shown from the background.
        bool show_now = shown_pos < shown_len;
        bool readable, writable;
        // Once a key has begun, the rest of it comes within a short wait or
        // not at all.
        timespec left;
        int ready = sleep_on(tty, show_now, codes_len > 0 ? rest_wait(left) : nullptr, wake,
                             readable, writable);
        if (ready < 0 && errno == EAGAIN && ++retries <= max_retries) {
            nap(retry_nap, wake);
            continue;
        }
        retries = 0;
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR)
                continue;
            return codes_read(); // the wait for the rest of the key is over, or failed
        }
        if (show_now && writable) {
            ssize_t w = write(tty, shown + shown_pos, shown_len - shown_pos);
            if (w > 0)
                shown_pos += static_cast<std::size_t>(w);
        }
        if (readable) {
            // One code at a time: what follows the key stays in the terminal.
            ssize_t r = read(tty, codes + codes_len, 1);
            // EIO: moved to the background just now, or hung up. Back in the
            // foreground (a stop and fg may have come between), the terminal
            // itself tells which: a hung-up one fails the read again.
            if (r < 0 && errno == EIO) {
                if (!foreground())
                    continue;
                r = read(tty, codes + codes_len, 1);
            }
            if (r > 0) {
                if (std::size_t n = took_code())
                    return n;
                continue;
            }
            if (r < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            lose_tty();
            return codes_read();
        }
    }
}

} // namespace

int wait_key() {
    flush_output();
    if (key_pos < key_len)
        return codes[key_pos++];
    // That key is used up: a code read past it begins the next one.
    if (codes_len > key_len)
        std::memmove(codes, codes + key_len, codes_len - key_len);
    codes_len -= key_len;
    key_len = key_pos = 0;
    if (codes_len > 0 && (key_len = key_length(codes, codes_len, true)) > 0)
        return codes[key_pos++];
    if (!open_tty())
        return -1;
    sigset_t outside;
    sigprocmask(SIG_BLOCK, &learn_signals(), &outside);
    set_pause_actions(in_pause);
    // The pause sleeps with the mask it was called with, but always lets in
    // SIGCONT, which tells it to take the terminal up again.
    sigset_t wake = outside;
    sigdelset(&wake, SIGCONT);
    shown_pos = shown_len = 0;
    continued = false;
    stopped = false;

    std::size_t n = wait_for_key(wake);

    if (tty >= 0)
        give_back();
    restore_start_actions();
    sigprocmask(SIG_SETMASK, &outside, nullptr);
    // The prompt's line on the terminal is the pause's own: end it. Written
    // with the signals let in, so that a stopped terminal holds off nothing.
    if (tty >= 0 && !tty_is_stdout && shown_pos > 0 && foreground())
        write_all(tty, "\n", 1);
    if (n == 0)
        return -1;
    if (n > max_key_codes) {
        // A sequence longer than a key: the codes past the bound end no pause.
        std::memmove(codes + max_key_codes, codes + n, codes_len - n);
        codes_len -= n - max_key_codes;
        n = max_key_codes;
    }
    key_len = n;
    key_pos = 1;
    return codes[0];
}

void release_keyboard() {
    if (tty < 0)
        return;
    sigset_t outside;
    sigprocmask(SIG_BLOCK, &learn_signals(), &outside);
    give_back();
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}
