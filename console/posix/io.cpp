// The lowest reads and writes on POSIX: one place for EINTR, EAGAIN, short
// transfers and terminals whose reads do not wait, shared by standard input,
// standard output and the pause's terminal; and every wait on a descriptor,
// with the one choice of the call it waits in.
#include "console/internal.h"
#include "console/posix/posix.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#ifdef SLOT_QUEUE_LOOK_ALIKE
#include SLOT_QUEUE_LOOK_ALIKE // a test build: another system's signals and waits
#endif
// The pause sleeps in ppoll, except on macOS, which has no ppoll and whose
// poll does not take terminal devices: there in pselect, which takes them on
// every system, but only descriptors below FD_SETSIZE.
#if defined(__APPLE__) && !defined(WAIT_WITH_SELECT)
#define WAIT_WITH_SELECT 1
#endif

namespace {

// A read of 0 bytes from a terminal that is non-canonical with VMIN 0 only
// says that nothing was typed yet: waits for input and tells whether there is
// more to read. A hung-up terminal, or one that is no longer in that mode,
// has come to its end (the next read finds it so).
bool more_from_terminal(int fd) {
    termios modes;
    if (tcgetattr(fd, &modes) != 0 || (modes.c_lflag & ICANON) != 0 || modes.c_cc[VMIN] != 0)
        return false;
    return wait_ready(fd, false);
}

// What a write that moved nothing (w, as write returned it) means: 0 to write
// again, once interrupted or once fd is ready after a wait; else the error
// that ends the write. Cold, so that write_all stays small enough to be
// inlined where the output is flushed.
[[gnu::cold]] int write_failure(int fd, ssize_t w) {
    if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
        return wait_ready(fd, true) ? 0 : errno;
    return errno == EINTR ? 0 : errno;
}

// A wait of ms milliseconds as the calls take it: in `time`, or nullptr for
// no end (-1).
const timespec *as_wait(int ms, timespec &time) {
    if (ms < 0)
        return nullptr;
    time = {ms / 1000, (ms % 1000) * 1000000L};
    return &time;
}

} // namespace

// A wait that fails is the read's or the write's failure: with it nothing
// could be waited for, and trying again would spin.
std::ptrdiff_t read_some(int fd, void *bytes, std::size_t n) {
    for (;;) {
        ssize_t r = read(fd, bytes, n);
        if (r > 0 || (r == 0 && !more_from_terminal(fd)))
            return r;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, false))
                return -1;
        } else if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
}

int write_all(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<std::size_t>(w);
        } else if (int error = write_failure(fd, w)) {
            return error;
        }
    }
    return 0;
}

void nap(int ms, const sigset_t &wake) {
    timespec time;
    pselect(0, nullptr, nullptr, nullptr, as_wait(ms, time), &wake);
}

long long clock_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

#ifdef WAIT_WITH_SELECT
bool can_sleep_on(int fd) {
    return fd < FD_SETSIZE;
}

int sleep_on(int fd, bool writing, int timeout_ms, const sigset_t &wake, bool &readable,
             bool &writable) {
    readable = writable = false;
    if (fd >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    fd_set read_set, write_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_SET(fd, &read_set);
    if (writing)
        FD_SET(fd, &write_set);
    timespec time;
    int r = pselect(fd + 1, &read_set, &write_set, nullptr, as_wait(timeout_ms, time), &wake);
    if (r > 0) {
        readable = FD_ISSET(fd, &read_set);
        writable = FD_ISSET(fd, &write_set);
    }
    return r;
}

bool wait_ready(int fd, bool for_writing) {
    if (fd >= FD_SETSIZE) {
        errno = EINVAL;
        return false;
    }
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        int r = select(fd + 1, for_writing ? nullptr : &set, for_writing ? &set : nullptr, nullptr,
                       nullptr);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}
#else
bool can_sleep_on(int) {
    return true;
}

// A hang-up or an error counts as readable: the read that follows tells which.
int sleep_on(int fd, bool writing, int timeout_ms, const sigset_t &wake, bool &readable,
             bool &writable) {
    pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    timespec time;
    int r = ppoll(&p, 1, as_wait(timeout_ms, time), &wake);
    readable = r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    writable = r > 0 && (p.revents & POLLOUT) != 0;
    return r;
}

bool wait_ready(int fd, bool for_writing) {
    pollfd p{fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}
#endif
