#include "console/console.h"

#include <cstdlib>
#include <cstring>

namespace {

// Large enough for any stretch of text between two flushes of the dialogue,
// so that each flush is one write.
char out_buf[4096];
std::size_t out_len = 0;

// What does not fit fills the buffer, which goes out before the rest.
[[gnu::noinline]] void write_in_pieces(const char *bytes, std::size_t n) {
    while (n > sizeof out_buf - out_len) {
        const std::size_t room = sizeof out_buf - out_len;
        std::memcpy(out_buf + out_len, bytes, room);
        out_len += room;
        bytes += room;
        n -= room;
        flush_output();
    }
    std::memcpy(out_buf + out_len, bytes, n);
    out_len += n;
}

} // namespace

void flush_output() {
    if (int error = write_all(1, out_buf, out_len))
        fail("standard output", error);
    out_len = 0;
}

void fail(const char *stream, int error) {
    char line[256];
    std::size_t len = 0;
    const char *const parts[] = {"slot_queue: ", stream, ": ", std::strerror(error), "\n"};
    for (const char *part : parts)
        for (; *part != '\0' && len < sizeof line; ++part)
            line[len++] = *part;
    write_all(2, line, len); // if this fails too, there is nowhere left to tell
    release_keyboard();
    std::_Exit(2);
}

void write_bytes(const char *bytes, std::size_t n) {
    if (n > sizeof out_buf - out_len)
        return write_in_pieces(bytes, n);
    std::memcpy(out_buf + out_len, bytes, n);
    out_len += n;
}

void write_int(std::int32_t value) {
    char digits[12];
    char *p = digits + sizeof digits;
    // Work in the negative range, which holds INT32_MIN.
    std::int32_t v = value < 0 ? value : -value;
    do {
        *--p = static_cast<char>('0' - v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        *--p = '-';
    write_bytes(p, static_cast<std::size_t>(digits + sizeof digits - p));
}

void end_line() {
    write_bytes("\n", 1);
    flush_output();
}

void exit_program(int status) {
    flush_output();
    release_keyboard();
    std::exit(status);
}
