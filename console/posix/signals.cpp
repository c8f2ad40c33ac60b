// The signals that the pause handles: every signal whose default action on
// this system ends or stops the process, and SIGCONT. Each is listed with the
// action it had at start, which it gets back whenever the pause is not
// waiting. The list is built at run time from what the system has, so no
// signal number is used as an index and no platform's numbering can overrun it.
#include "console/posix/posix.h"

#include <cstddef>

#ifdef SLOT_QUEUE_LOOK_ALIKE
#include SLOT_QUEUE_LOOK_ALIKE // a test build: another system's signal numbering
#endif

namespace {

// Default action "end the process" on every POSIX system.
const int fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
// SIGPOLL, the POSIX name, ends the process where it exists (Linux, where it
// is SIGIO, and the System V family). macOS and the BSDs have SIGIO without
// SIGPOLL, and ignore SIGIO by default: not listed there.
#ifdef SIGPOLL
    SIGPOLL,
#endif
// macOS, the BSDs, and Linux on MIPS, SPARC and Alpha.
#ifdef SIGEMT
    SIGEMT,
#endif
// Linux only; illumos has a SIGPWR that it ignores by default.
#if defined(SIGSTKFLT) && defined(__linux__)
    SIGSTKFLT,
#endif
#if defined(SIGPWR) && defined(__linux__)
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// Not listed, as their default is to be ignored: SIGCHLD, SIGURG, SIGWINCH,
// and SIGINFO (macOS, the BSDs), SIGTHR and SIGLIBRT (FreeBSD).

const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Fixed signals, and the real-time ones: 31 on Linux, 62 on FreeBSD.
constexpr std::size_t max_handled = 160;

struct handled_signal {
    int sig;
    struct sigaction at_start;
};
handled_signal handled[max_handled];
std::size_t handled_count = 0;
sigset_t handled_set;
bool learnt = false;

// A number that this system does not have as a signal is passed over, and
// so is one listed already under another name.
void add(int sig) {
    struct sigaction at_start;
    if (handled_count == max_handled || sigismember(&handled_set, sig) != 0 ||
        sigaction(sig, nullptr, &at_start) != 0 || sigaddset(&handled_set, sig) != 0)
        return;
    handled[handled_count++] = {sig, at_start};
}

} // namespace

const sigset_t &learn_signals() {
    if (learnt)
        return handled_set;
    learnt = true;
    sigemptyset(&handled_set);
    for (int sig : fatal_signals)
        add(sig);
// Linux, FreeBSD, NetBSD and illumos have real-time signals, all ending the
// process by default; macOS and OpenBSD have none. Those that the C library
// keeps for itself (32 and 33 with glibc) lie below SIGRTMIN and cannot be
// caught.
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        add(sig);
#endif
    for (int sig : stop_signals)
        add(sig);
    add(SIGCONT);
    return handled_set;
}

bool is_stop_signal(int sig) {
    for (int stop : stop_signals)
        if (sig == stop)
            return true;
    return false;
}

void set_pause_actions(const struct sigaction &in_pause) {
    for (std::size_t i = 0; i < handled_count; ++i) {
        // A signal ignored at start, as under nohup, stays ignored. SIGCONT
        // continues the program whatever its action, so it is always caught.
        if (handled[i].at_start.sa_handler != SIG_IGN || handled[i].sig == SIGCONT)
            sigaction(handled[i].sig, &in_pause, nullptr);
    }
}

void restore_start_actions() {
    for (std::size_t i = 0; i < handled_count; ++i)
        sigaction(handled[i].sig, &handled[i].at_start, nullptr);
}
