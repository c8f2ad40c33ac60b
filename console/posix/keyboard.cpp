// The pause: one keystroke from the controlling terminal, without echo.
//
// The terminal is borrowed. Its own modes are saved and the pause's modes
// (no echo, a key at a time, signal keys still on) are set only while the
// pause waits, and only while the program's process group is the terminal's
// foreground. These are all the ways into and out of the pause's modes:
//
//   into:   enter_pause, at the start of a wait (take_terminal);
//           on_continue, when a stopped wait is continued in the foreground
//           (take_terminal again, from the modes the terminal has now).
//   out of: leave_pause, after the key or a failed read (give_back);
//           on_signal, before a stop signal stops the program or a fatal one
//           ends it (give_back);
//           on_continue, when continued in the background (give_back).
//
// The switches in and out run with every handled signal blocked, and the
// handlers run with them blocked too, so no signal can land half-way through
// one. The handlers are installed only while the pause waits; outside it
// every signal has the action it had at start. TCSANOW throughout: what the
// user typed ahead stays.
#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The controlling terminal, opened on the first wait and kept: -2 not yet
// opened, -1 none. Never 0, 1 or 2, which belong to the dialogue.
int tty = -2;
bool tty_is_stdout = false; // else the pause shows its prompt on the terminal itself

termios saved_modes; // the terminal's own modes
termios pause_modes; // saved_modes without echo and line mode

volatile sig_atomic_t waiting = false;  // the pause waits for its key
volatile sig_atomic_t taken = false;    // the terminal has the pause's modes
volatile sig_atomic_t prompted = false; // this wait wrote its prompt on the terminal

const char tty_prompt[] = " To continue select any key....";

// One read of the terminal may bring several codes (an arrow key sends three);
// each counts as a keystroke, so the later waits take them from here.
unsigned char keys[64];
std::size_t keys_pos = 0;
std::size_t keys_len = 0;

// Signals whose default action ends the process, then those that stop it.
// SIGCONT is handled too, to take the terminal up again.
const int fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

sigset_t handled;                // all of the above, SIGCONT and the real-time signals
struct sigaction at_start[NSIG]; // each handled signal's action outside the pause
struct sigaction in_pause;

bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Only a courtesy to the user: the dialogue is on standard output, so a
// failure here is not one of the program's.
void tty_write(const char *text) {
    write_all(tty, text, std::strlen(text));
}

// The rest run with the handled signals blocked, in a handler or in a switch,
// and use only async-signal-safe calls.

// Sets the pause's modes if the terminal's foreground is this program. The
// modes it has now become the saved ones, unless they are still the pause's.
bool take_terminal() {
    termios now;
    if (tcgetpgrp(tty) != getpgrp() || tcgetattr(tty, &now) != 0)
        return false;
    if (!(taken && same_modes(now, pause_modes))) {
        saved_modes = now;
        pause_modes = now;
        pause_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        pause_modes.c_cc[VMIN] = 1;
        pause_modes.c_cc[VTIME] = 0;
    }
    if (tcsetattr(tty, TCSANOW, &pause_modes) != 0)
        return false;
    taken = true;
    return true;
}

// Puts the saved modes back, if the terminal still has the pause's: modes
// that a shell has set meanwhile are its own and stay. SIGTTOU is blocked,
// so this works from the background too.
void give_back() {
    if (!taken)
        return;
    taken = false;
    termios now;
    if (tcgetattr(tty, &now) == 0 && same_modes(now, pause_modes))
        tcsetattr(tty, TCSANOW, &saved_modes);
}

void on_continue() {
    if (!waiting)
        return;
    if (take_terminal()) {
        // Continued in the foreground: say again what the program waits for.
        tty_write("\n");
        tty_write(tty_prompt);
        prompted = true;
    } else {
        give_back();
    }
}

void on_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGCONT) {
        on_continue();
        errno = saved_errno;
        return;
    }
    give_back();
    // Let the signal's default action happen: death, or a stop.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(sig, &default_action, nullptr);
    // Raised while still blocked, unless the same signal came again
    // meanwhile, so that two quick Ctrl-Z stop the program once.
    sigset_t just_sig, pending;
    sigemptyset(&just_sig);
    sigaddset(&just_sig, sig);
    if (sigpending(&pending) != 0 || sigismember(&pending, sig) != 1)
        raise(sig);
    sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
    // Continued after a stop. The pending SIGCONT runs on_continue once this
    // handler has returned, still with the handled signals blocked.
    sigprocmask(SIG_BLOCK, &just_sig, nullptr);
    sigaction(sig, &in_pause, nullptr);
    errno = saved_errno;
}

void add_handled(int sig) {
    sigaddset(&handled, sig);
    sigaction(sig, nullptr, &at_start[sig]);
}

void learn_signals() {
    sigemptyset(&handled);
    for (int sig : fatal_signals)
        add_handled(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        add_handled(sig);
    for (int sig : stop_signals)
        add_handled(sig);
    add_handled(SIGCONT);
    in_pause.sa_handler = on_signal;
    in_pause.sa_mask = handled;
    in_pause.sa_flags = 0;
}

void set_actions(bool pause) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&handled, sig) != 1)
            continue;
        // A signal ignored at start, as under nohup, stays ignored. SIGCONT
        // continues the program whatever its action, so it is always caught.
        if (pause && (at_start[sig].sa_handler != SIG_IGN || sig == SIGCONT))
            sigaction(sig, &in_pause, nullptr);
        else if (!pause)
            sigaction(sig, &at_start[sig], nullptr);
    }
}

bool open_tty() {
    if (tty != -2)
        return tty >= 0;
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && tty <= STDERR_FILENO) {
        // 0, 1 or 2 was closed at start: keep those free.
        int high = fcntl(tty, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(tty);
        tty = high;
    }
    if (tty < 0) {
        tty = -1;
        return false;
    }
    // The terminal of this session is the one standard output goes to.
    tty_is_stdout = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
    learn_signals();
    return true;
}

void lose_tty() {
    close(tty);
    tty = -1;
}

void enter_pause(sigset_t &outside) {
    sigprocmask(SIG_BLOCK, &handled, &outside);
    set_actions(true);
    waiting = true;
    prompted = false;
    if (take_terminal() && !tty_is_stdout) {
        tty_write(tty_prompt);
        prompted = true;
    }
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}

void leave_pause(const sigset_t &outside) {
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    waiting = false;
    give_back();
    if (prompted && !tty_is_stdout)
        tty_write("\n"); // the prompt's line is the pause's own: end it
    set_actions(false);
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}

} // namespace

int wait_key() {
    flush_output();
    if (keys_pos < keys_len)
        return keys[keys_pos++];
    if (!open_tty())
        return -1;
    sigset_t outside;
    enter_pause(outside);
    // 0 or less: no keyboard any more (end of file, a hung-up terminal, or a
    // background read that may not stop the program).
    std::ptrdiff_t r = read_some(tty, keys, sizeof keys);
    leave_pause(outside);
    if (r <= 0) {
        lose_tty();
        return -1;
    }
    keys_len = static_cast<std::size_t>(r);
    keys_pos = 1;
    return keys[0];
}

void release_keyboard() {
    if (tty < 0)
        return;
    sigset_t outside;
    sigprocmask(SIG_BLOCK, &handled, &outside);
    give_back();
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}
