// The lowest reads and writes on POSIX: one place for EINTR, EAGAIN, short
// transfers and terminals whose reads do not wait, shared by standard input,
// standard output and the pause's terminal.
#include "console/console.h"
#include "console/posix/posix.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A read of 0 bytes from a terminal that is non-canonical with VMIN 0 only
// says that nothing was typed yet: waits for input and tells whether there is
// more to read. A hung-up terminal, or one that is no longer in that mode,
// has come to its end.
bool more_from_terminal(int fd) {
    termios modes;
    if (tcgetattr(fd, &modes) != 0 || (modes.c_lflag & ICANON) != 0 || modes.c_cc[VMIN] != 0)
        return false;
    return (wait_ready(fd, POLLIN) & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

} // namespace

std::ptrdiff_t read_some(int fd, void *bytes, std::size_t n) {
    for (;;) {
        ssize_t r = read(fd, bytes, n);
        if (r > 0 || (r == 0 && !more_from_terminal(fd)))
            return r;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            wait_ready(fd, POLLIN);
        else if (r < 0 && errno != EINTR)
            return -1;
    }
}

int write_all(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<std::size_t>(w);
        } else if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd, POLLOUT);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

short wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return 0;
    return p.revents;
}
