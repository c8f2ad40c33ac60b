// The lowest reads and writes on Windows, through the C runtime's descriptors
// 0, 1 and 2. Its failures come as errno values, whose text is the reason of
// the program's one-line message.
#include "console/internal.h"
#include "console/windows/read.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

namespace {

// Binary mode before main: a line end stays the single "\n" in files and
// pipes (the text mode would write "\r\n" and take a Ctrl-Z as the end of
// input). The console shows a "\n" as a new line all the same.
const bool binary_mode = [] {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    return true;
}();

// Standard input from the console, not from a file or a pipe: its handle has
// a console mode.
const bool input_is_console = [] {
    DWORD mode;
    HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    return in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode);
}();

// The C runtime counts in unsigned int and returns int.
unsigned int chunk(std::size_t n) {
    return n < INT_MAX ? static_cast<unsigned int>(n) : static_cast<unsigned int>(INT_MAX);
}

// What the system says when a pipe's reader has gone: the pipe is being
// closed (its reader closed it), broken, or not connected (a named pipe that
// its server disconnected; under wine, also a POSIX pipe).
bool reader_gone(unsigned long error) {
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

} // namespace

// A pipe whose writer has gone reads as the end of input. Windows descriptors
// do not refuse to block, so there is nothing to wait out.
//
// Standard input from the console gives a line a read, and two of its reads
// are not what they seem. One that Ctrl-C or Ctrl-Break aborted succeeds with
// nothing and ERROR_OPERATION_ABORTED: no end of input but a signal, whose
// handler ends the program (or, ignored, leaves it reading on). A line that
// starts with Ctrl-Z (Ctrl+Z Enter) is the end of input: Windows' console
// gives it as a read of nothing, wine's as it is. In a file or a pipe it is
// just a byte.
std::ptrdiff_t read_through(lowest_read read, int fd, void *bytes, std::size_t n, bool console) {
    for (;;) {
        SetLastError(ERROR_SUCCESS); // a code left from before is not this read's
        int r = read(fd, bytes, chunk(n));
        if (r < 0 && errno == EINTR)
            continue;
        if (console && r == 0 && GetLastError() == ERROR_OPERATION_ABORTED)
            continue;
        if (console && r > 0 && *static_cast<const unsigned char *>(bytes) == 0x1A)
            return 0;
        return r;
    }
}

std::ptrdiff_t read_some(int fd, void *bytes, std::size_t n) {
    return read_through(_read, fd, bytes, n, fd == 0 && input_is_console);
}

// A pipe whose reader has gone fails here, as Windows has no SIGPIPE. The C
// runtime calls that EINVAL, for want of a better word: it is EPIPE.
int write_all(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        _doserrno = 0;
        int w = _write(fd, bytes, chunk(n));
        if (w > 0) {
            bytes += w;
            n -= static_cast<std::size_t>(w);
        } else if (w == 0) {
            return ENOSPC; // the C runtime's word for a disk that took nothing
        } else if (reader_gone(_doserrno)) {
            return EPIPE;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
