// Preloaded into the program by the tests, to make the narrow windows of the
// pause certain and its calls visible. It wraps the program's calls of open,
// close, fcntl, read, write, poll, ppoll, select, pselect, tcgetattr, tcsetattr,
// tcgetpgrp, tcgetsid, sigprocmask, sigaction, sigpending and raise, as told
// by the environment:
//
//   SIGNAL_AT=<call>:<n>:<signo>[:before],...
//                   sends the program signal <signo> right after (or right
//                   before) the n-th call of <call>;
//   FAIL_AT=<call>:<n>:<errno>,...
//                   the n-th call does not run and fails with that errno;
//                   <n>-<m> in place of <n> (in every setting) takes the
//                   calls from the n-th to the m-th, a run of them;
//   SHORT_AT=<call>:<n>,...
//                   the n-th read or write transfers at most half the bytes
//                   (at least 1);
//   TAKE_INPUT_AT=<call>:<n>,...
//                   right before the n-th call, another reader of the
//                   controlling terminal takes everything typed there that is
//                   not read yet (on an open of its own, non-blocking);
//   TRACE=1         reports every wrapped call as one line
//                   "<name> <result> <errno>", a sleep (poll, ppoll, select,
//                   pselect) with its timeout in microseconds after that
//                   (-1: none), and each signal sent as "signal <signo>";
//   MARK=1          before each tcsetattr on a terminal writes "[into]" (line
//                   mode off) or "[out]" (line mode on) there; before one that
//                   switches line mode on it then sleeps 300 ms, so that the
//                   test can type in that moment.
//
// A call's name is the function's, with "@tty" when its descriptor (any of
// them, for poll and the selects) is a terminal, and for tcsetattr "+raw"
// when it switches line mode off, "-raw" when it switches it on:
// "tcsetattr@tty+raw". A <call> above counts the calls that have each of its
// qualifiers: "read" counts every read, "read@tty" those of a terminal,
// "tcsetattr+raw" those that switch line mode off.
//
// The harness gives the fixture a descriptor, its number in
// SLOT_QUEUE_FIXTURE_FD: a line "loaded <pid>" goes there when the fixture
// starts, then the TRACE lines.

// The fixture defines read, poll and the others itself: not the inline
// versions that fortified headers give them.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum class action { signal_after, signal_before, fail, shorten, take_input };

struct rule {
    char name[32];
    long n, last; // the calls from the n-th to the last
    int value;    // the signal or the errno
    action what;
    long seen; // calls that matched so far
};

rule rules[64];
int rule_count = 0;
int report_fd = -1;
bool trace = false;
bool mark = false;
bool busy = false; // inside the fixture's own checks: calls pass straight through

// What one call is, for the rules and the trace.
struct call {
    const char *base;
    bool tty;
    int raw;              // tcsetattr: 1 line mode off, -1 on, 0 other calls
    long timeout_us = -2; // a sleep's timeout; -1: none, -2: no sleep
};

long timeout_us(int ms) {
    return ms < 0 ? -1 : ms * 1000L;
}

long timeout_us(const timespec *t) {
    return t ? t->tv_sec * 1000000L + t->tv_nsec / 1000 : -1;
}

long timeout_us(const timeval *t) {
    return t ? t->tv_sec * 1000000L + t->tv_usec : -1;
}

// The next definition of a wrapped function, looked up once. The constructor
// looks them all up, so that none is first looked up inside a signal handler.
template <typename F> F real(F &slot, const char *name) {
    if (!slot)
        slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}

ssize_t (*next_write)(int, const void *, size_t);

void put(const char *text) {
    if (report_fd < 0)
        return;
    std::size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = real(next_write, "write")(report_fd, text, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The full name: base, "@tty", "+raw"/"-raw".
void full_name(const call &c, char *out, std::size_t size) {
    std::snprintf(out, size, "%s%s%s", c.base, c.tty ? "@tty" : "",
                  c.raw > 0   ? "+raw"
                  : c.raw < 0 ? "-raw"
                              : "");
}

// Whether a rule's call name takes in this call.
bool matches(const char *name, const call &c) {
    std::size_t base = std::strcspn(name, "@+-");
    if (std::strlen(c.base) != base || std::strncmp(name, c.base, base) != 0)
        return false;
    if (std::strstr(name, "@tty") && !c.tty)
        return false;
    if (std::strstr(name, "+raw") && c.raw <= 0)
        return false;
    if (std::strstr(name, "-raw") && c.raw >= 0)
        return false;
    return true;
}

void parse(const char *variable, action default_action) {
    const char *p = std::getenv(variable);
    while (p && *p && rule_count < 64) {
        rule &r = rules[rule_count];
        r = rule{};
        r.what = default_action;
        std::size_t len = std::strcspn(p, ":,");
        std::snprintf(r.name, sizeof r.name, "%.*s", static_cast<int>(len), p);
        p += len;
        if (*p == ':') {
            char *end;
            r.n = r.last = std::strtol(p + 1, &end, 10);
            p = end;
            if (*p == '-') {
                r.last = std::strtol(p + 1, &end, 10);
                p = end;
            }
        }
        if (*p == ':' && default_action != action::shorten &&
            default_action != action::take_input) {
            char *end;
            r.value = static_cast<int>(std::strtol(p + 1, &end, 10));
            p = end;
        }
        if (std::strncmp(p, ":before", 7) == 0) {
            r.what = action::signal_before;
            p += 7;
        }
        p += std::strcspn(p, ",");
        if (*p == ',')
            ++p;
        ++rule_count;
    }
}

void look_up_all();

__attribute__((constructor)) void start() {
    look_up_all();
    if (const char *fd = std::getenv("SLOT_QUEUE_FIXTURE_FD"))
        report_fd = std::atoi(fd);
    trace = std::getenv("TRACE") && std::strcmp(std::getenv("TRACE"), "1") == 0;
    mark = std::getenv("MARK") && std::strcmp(std::getenv("MARK"), "1") == 0;
    parse("SIGNAL_AT", action::signal_after);
    parse("FAIL_AT", action::fail);
    parse("SHORT_AT", action::shorten);
    parse("TAKE_INPUT_AT", action::take_input);
    char line[64];
    std::snprintf(line, sizeof line, "loaded %ld\n", static_cast<long>(getpid()));
    put(line);
}

// What the rules make of the n-th call: signals to send before and after
// it, a failure in its place, a shortened transfer.
struct verdict {
    int before[8] = {};
    int befores = 0;
    int after[8] = {};
    int afters = 0;
    bool fail = false;
    int error = 0;
    bool shorten = false;
    bool take_input = false;
};

verdict judge(const call &c) {
    verdict v;
    for (int i = 0; i < rule_count; ++i) {
        rule &r = rules[i];
        if (!matches(r.name, c) || ++r.seen < r.n || r.seen > r.last)
            continue;
        switch (r.what) {
        case action::signal_before:
            if (v.befores < 8)
                v.before[v.befores++] = r.value;
            break;
        case action::signal_after:
            if (v.afters < 8)
                v.after[v.afters++] = r.value;
            break;
        case action::fail:
            v.fail = true;
            v.error = r.value;
            break;
        case action::shorten:
            v.shorten = true;
            break;
        case action::take_input:
            v.take_input = true;
            break;
        }
    }
    return v;
}

// Sends a signal of the rules, shown in the trace as "signal <signo>".
void send(int sig) {
    if (trace) {
        char line[32];
        std::snprintf(line, sizeof line, "signal %d\n", sig);
        put(line);
    }
    kill(getpid(), sig);
}

void take_input();

void report(const call &c, long result, int error) {
    if (!trace)
        return;
    char name[48], line[96];
    full_name(c, name, sizeof name);
    if (c.timeout_us == -2)
        std::snprintf(line, sizeof line, "%s %ld %d\n", name, result, result < 0 ? error : 0);
    else
        std::snprintf(line, sizeof line, "%s %ld %d %ld\n", name, result, result < 0 ? error : 0,
                      c.timeout_us);
    put(line);
}

// Runs one wrapped call: `run` makes the real call (with a shortened count
// when asked), unless the rules make it fail. The signals go with kill, as
// from another process, so a handler may run right there.
template <typename Run> long wrap(const call &c, Run run) {
    if (busy)
        return run(false);
    verdict v = judge(c);
    if (v.take_input)
        take_input();
    for (int i = 0; i < v.befores; ++i)
        send(v.before[i]);
    long result;
    int error;
    if (v.fail) {
        result = -1;
        error = v.error;
    } else {
        result = run(v.shorten);
        error = errno;
    }
    report(c, result, error);
    for (int i = 0; i < v.afters; ++i)
        send(v.after[i]);
    errno = error;
    return result;
}

bool tty(int fd) {
    if (fd < 0)
        return false;
    int saved = errno;
    busy = true;
    bool is = isatty(fd) != 0;
    busy = false;
    errno = saved;
    return is;
}

bool any_tty(int nfds, const fd_set *a, const fd_set *b) {
    for (int fd = 0; fd < nfds && fd < FD_SETSIZE; ++fd)
        if (((a && FD_ISSET(fd, a)) || (b && FD_ISSET(fd, b))) && tty(fd))
            return true;
    return false;
}

std::size_t shortened(std::size_t n, bool shorten) {
    return shorten && n > 1 ? n / 2 : n;
}

int (*next_open)(const char *, int, ...);
int (*next_close)(int);
ssize_t (*next_read)(int, void *, size_t);
ssize_t (*next_read_chk)(int, void *, size_t, size_t);
int (*next_poll)(pollfd *, nfds_t, int);
int (*next_ppoll)(pollfd *, nfds_t, const timespec *, const sigset_t *);
int (*next_poll_chk)(pollfd *, nfds_t, int, size_t);
int (*next_ppoll_chk)(pollfd *, nfds_t, const timespec *, const sigset_t *, size_t);
int (*next_select)(int, fd_set *, fd_set *, fd_set *, timeval *);
int (*next_pselect)(int, fd_set *, fd_set *, fd_set *, const timespec *, const sigset_t *);
int (*next_tcgetattr)(int, termios *);
int (*next_tcsetattr)(int, int, const termios *);
pid_t (*next_tcgetpgrp)(int);
int (*next_sigprocmask)(int, const sigset_t *, sigset_t *);
int (*next_sigaction)(int, const struct sigaction *, struct sigaction *);
int (*next_raise)(int);
int (*next_fcntl)(int, int, ...);
pid_t (*next_tcgetsid)(int);
int (*next_sigpending)(sigset_t *);

void look_up_all() {
    real(next_open, "open");
    real(next_close, "close");
    real(next_read, "read");
    real(next_read_chk, "__read_chk");
    real(next_write, "write");
    real(next_poll, "poll");
    real(next_ppoll, "ppoll");
    real(next_poll_chk, "__poll_chk");
    real(next_ppoll_chk, "__ppoll_chk");
    real(next_select, "select");
    real(next_pselect, "pselect");
    real(next_tcgetattr, "tcgetattr");
    real(next_tcsetattr, "tcsetattr");
    real(next_tcgetpgrp, "tcgetpgrp");
    real(next_sigprocmask, "sigprocmask");
    real(next_sigaction, "sigaction");
    real(next_raise, "raise");
    real(next_fcntl, "fcntl");
    real(next_tcgetsid, "tcgetsid");
    real(next_sigpending, "sigpending");
}

// Another reader of the terminal, as a second program on it would be: what
// it takes, the program's own read can no longer have. Shown in the trace as
// "taken <count>".
void take_input() {
    int saved = errno;
    long taken = 0;
    int fd = real(next_open, "open")("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0) {
        char bytes[256];
        ssize_t r;
        while ((r = real(next_read, "read")(fd, bytes, sizeof bytes)) > 0)
            taken += r;
        real(next_close, "close")(fd);
    }
    if (trace) {
        char line[32];
        std::snprintf(line, sizeof line, "taken %ld\n", taken);
        put(line);
    }
    errno = saved;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    // Whether the descriptor will be a terminal is known only once it is
    // open: the name tells it for the terminals of these tests.
    bool tty_name = std::strcmp(path, "/dev/tty") == 0 || std::strncmp(path, "/dev/pts/", 9) == 0;
    call c{"open", tty_name, 0};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_open, "open")(path, flags, mode); }));
}

int close(int fd) {
    call c{"close", tty(fd), 0};
    return static_cast<int>(wrap(c, [&](bool) { return real(next_close, "close")(fd); }));
}

ssize_t read(int fd, void *bytes, size_t n) {
    call c{"read", tty(fd), 0};
    return wrap(
        c, [&](bool shorten) { return real(next_read, "read")(fd, bytes, shortened(n, shorten)); });
}

// glibc's fortified read, which the compiler picks where it knows the buffer's size.
ssize_t __read_chk(int fd, void *bytes, size_t n, size_t size) {
    call c{"read", tty(fd), 0};
    return wrap(c, [&](bool shorten) {
        return real(next_read_chk, "__read_chk")(fd, bytes, shortened(n, shorten), size);
    });
}

ssize_t write(int fd, const void *bytes, size_t n) {
    call c{"write", tty(fd), 0};
    return wrap(c, [&](bool shorten) {
        return real(next_write, "write")(fd, bytes, shortened(n, shorten));
    });
}

int poll(pollfd *fds, nfds_t n, int timeout) {
    bool any = false;
    for (nfds_t i = 0; i < n; ++i)
        any = any || tty(fds[i].fd);
    call c{"poll", any, 0, timeout_us(timeout)};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_poll, "poll")(fds, n, timeout); }));
}

int ppoll(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask) {
    bool any = false;
    for (nfds_t i = 0; i < n; ++i)
        any = any || tty(fds[i].fd);
    call c{"ppoll", any, 0, timeout_us(timeout)};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_ppoll, "ppoll")(fds, n, timeout, mask); }));
}

// glibc's fortified poll and ppoll, which the compiler picks where it knows
// the size of the descriptors' array: counted and traced as poll and ppoll.
int __poll_chk(pollfd *fds, nfds_t n, int timeout, size_t size) {
    bool any = false;
    for (nfds_t i = 0; i < n; ++i)
        any = any || tty(fds[i].fd);
    call c{"poll", any, 0, timeout_us(timeout)};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_poll_chk, "__poll_chk")(fds, n, timeout, size); }));
}

int __ppoll_chk(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask, size_t size) {
    bool any = false;
    for (nfds_t i = 0; i < n; ++i)
        any = any || tty(fds[i].fd);
    call c{"ppoll", any, 0, timeout_us(timeout)};
    return static_cast<int>(wrap(
        c, [&](bool) { return real(next_ppoll_chk, "__ppoll_chk")(fds, n, timeout, mask, size); }));
}

int select(int nfds, fd_set *readable, fd_set *writable, fd_set *errors, timeval *timeout) {
    call c{"select", any_tty(nfds, readable, writable), 0, timeout_us(timeout)};
    return static_cast<int>(wrap(c, [&](bool) {
        return real(next_select, "select")(nfds, readable, writable, errors, timeout);
    }));
}

int pselect(int nfds, fd_set *readable, fd_set *writable, fd_set *errors, const timespec *timeout,
            const sigset_t *mask) {
    call c{"pselect", any_tty(nfds, readable, writable), 0, timeout_us(timeout)};
    return static_cast<int>(wrap(c, [&](bool) {
        return real(next_pselect, "pselect")(nfds, readable, writable, errors, timeout, mask);
    }));
}

int tcgetattr(int fd, termios *modes) {
    call c{"tcgetattr", tty(fd), 0};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_tcgetattr, "tcgetattr")(fd, modes); }));
}

int tcsetattr(int fd, int when, const termios *modes) {
    const bool line_mode = (modes->c_lflag & ICANON) != 0;
    call c{"tcsetattr", tty(fd), line_mode ? -1 : 1};
    if (mark && !busy && c.tty) {
        const char *text = line_mode ? "[out]" : "[into]";
        // A mark that cannot be shown changes nothing of the call.
        if (real(next_write, "write")(fd, text, std::strlen(text)) < 0)
            errno = 0;
        if (line_mode)
            usleep(300000);
    }
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_tcsetattr, "tcsetattr")(fd, when, modes); }));
}

pid_t tcgetpgrp(int fd) {
    call c{"tcgetpgrp", tty(fd), 0};
    return static_cast<pid_t>(wrap(c, [&](bool) { return real(next_tcgetpgrp, "tcgetpgrp")(fd); }));
}

int sigprocmask(int how, const sigset_t *set, sigset_t *old) {
    call c{"sigprocmask", false, 0};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_sigprocmask, "sigprocmask")(how, set, old); }));
}

int sigaction(int sig, const struct sigaction *action, struct sigaction *old) {
    call c{"sigaction", false, 0};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_sigaction, "sigaction")(sig, action, old); }));
}

int raise(int sig) {
    call c{"raise", false, 0};
    return static_cast<int>(wrap(c, [&](bool) { return real(next_raise, "raise")(sig); }));
}

int fcntl(int fd, int command, ...) {
    // Its third argument, where it has one, is an int or a pointer: passed on
    // as a pointer, as the C library's own wrappers do.
    va_list args;
    va_start(args, command);
    void *argument = va_arg(args, void *);
    va_end(args);
    call c{"fcntl", tty(fd), 0};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_fcntl, "fcntl")(fd, command, argument); }));
}

pid_t tcgetsid(int fd) {
    call c{"tcgetsid", tty(fd), 0};
    return static_cast<pid_t>(wrap(c, [&](bool) { return real(next_tcgetsid, "tcgetsid")(fd); }));
}

int sigpending(sigset_t *set) {
    call c{"sigpending", false, 0};
    return static_cast<int>(
        wrap(c, [&](bool) { return real(next_sigpending, "sigpending")(set); }));
}

} // extern "C"
