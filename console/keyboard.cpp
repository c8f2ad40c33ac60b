#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The keyboard is the controlling terminal, opened on the first wait and kept.
int tty = -2;        // -2: not yet opened; -1: there is none
termios saved_modes; // the terminal's own modes, put back after the wait
termios pause_modes; // no echo, a key at a time; signal keys still work

// One read of the terminal may bring several codes (an arrow key sends three);
// each counts as a keystroke, so the later waits take them from here.
unsigned char keys[64];
std::size_t keys_pos = 0;
std::size_t keys_len = 0;

// While the pause has the terminal in its modes, these signals must not leave
// it there: the handler puts the saved modes back before the signal's default
// action. Outside the pause they keep whatever action they had.
constexpr int pause_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int signal_count = sizeof pause_signals / sizeof pause_signals[0];
struct sigaction outside_pause[signal_count];
struct sigaction in_pause;
bool actions_known = false;

void make_pause_modes() {
    pause_modes = saved_modes;
    pause_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    pause_modes.c_cc[VMIN] = 1;
    pause_modes.c_cc[VTIME] = 0;
}

// Puts the saved modes back. Held off, SIGTTOU cannot stop a program that
// restores the terminal from the background.
void restore_modes() {
    sigset_t ttou, mask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &mask);
    // TCSANOW, not TCSAFLUSH: what the user typed ahead must stay.
    tcsetattr(tty, TCSANOW, &saved_modes);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// Only async-signal-safe calls here.
void on_signal(int sig) {
    int saved_errno = errno;
    restore_modes();

    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(sig, &default_action, nullptr);
    sigset_t just_sig;
    sigemptyset(&just_sig);
    sigaddset(&just_sig, sig);
    sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
    raise(sig);

    // Only a stop comes back here, once the program is continued: take up
    // the pause again, from the modes the terminal has now.
    sigaction(sig, &in_pause, nullptr);
    if (tcgetattr(tty, &saved_modes) == 0) {
        make_pause_modes();
        tcsetattr(tty, TCSANOW, &pause_modes);
    }
    errno = saved_errno;
}

void catch_signals() {
    if (!actions_known) {
        in_pause.sa_handler = on_signal;
        sigemptyset(&in_pause.sa_mask);
        for (int sig : pause_signals)
            sigaddset(&in_pause.sa_mask, sig);
        for (int i = 0; i < signal_count; ++i)
            sigaction(pause_signals[i], nullptr, &outside_pause[i]);
        actions_known = true;
    }
    for (int i = 0; i < signal_count; ++i)
        if (outside_pause[i].sa_handler != SIG_IGN) // ignored, as under nohup, stays so
            sigaction(pause_signals[i], &in_pause, nullptr);
}

void release_signals() {
    for (int i = 0; i < signal_count; ++i)
        sigaction(pause_signals[i], &outside_pause[i], nullptr);
}

bool open_tty() {
    if (tty == -2)
        tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return tty >= 0;
}

void lose_tty() {
    close(tty);
    tty = -1;
}

} // namespace

int wait_key() {
    flush_output();
    if (keys_pos < keys_len)
        return keys[keys_pos++];
    if (!open_tty())
        return -1;
    if (tcgetattr(tty, &saved_modes) != 0) {
        lose_tty();
        return -1;
    }
    make_pause_modes();
    catch_signals();
    tcsetattr(tty, TCSANOW, &pause_modes);

    ssize_t r;
    do
        r = read(tty, keys, sizeof keys);
    while (r < 0 && errno == EINTR);

    restore_modes();
    release_signals();
    if (r <= 0) {
        lose_tty(); // end of file or a hung-up terminal: no keyboard any more
        return -1;
    }
    keys_len = static_cast<std::size_t>(r);
    keys_pos = 1;
    return keys[0];
}
