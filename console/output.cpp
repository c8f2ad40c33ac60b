#include "console/console.h"
#include "console/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

char out_buf[output_buffer_size];
std::size_t out_len = 0;

// What does not fit fills the buffer, which goes out before the rest. Out of
// line, so that write_bytes, inlined where the texts are written, stays a
// check of the room and a copy.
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
    restore_modes_at_exit();
    std::_Exit(2);
}

void write_bytes(const char *bytes, std::size_t n) {
    if (n > sizeof out_buf - out_len) {
        write_in_pieces(bytes, n);
        return;
    }
    // The room is checked just above: a fortified memcpy would check it again
    // at run time, on every text, and no longer copy a constant text inline.
    std::copy_n(bytes, n, out_buf + out_len);
    out_len += n;
}

void write_int(std::int32_t value) {
    // Room for the longest first: the digits are then put straight into the
    // buffer, the last one first.
    constexpr std::size_t longest = sizeof "-2147483648" - 1;
    if (longest > sizeof out_buf - out_len)
        flush_output();
    // Unsigned, which holds the magnitude of INT32_MIN too.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
        out_buf[out_len++] = '-';
    }
    std::size_t digits = 1;
    for (std::uint32_t rest = magnitude; rest >= 10; rest /= 10)
        ++digits;
    out_len += digits;
    for (char *p = out_buf + out_len; digits > 0; --digits, magnitude /= 10)
        *--p = static_cast<char>('0' + magnitude % 10);
}

void end_line() {
    write_bytes("\n", 1);
    flush_output();
}

void exit_program(int status) {
    flush_output();
    restore_modes_at_exit();
    std::exit(status);
}
