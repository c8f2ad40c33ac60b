#include "console/console.h"
#include "console/internal.h"
#include "console/key.h"
#include "console/scan.h"

#include <cerrno>
#include <cstring>

namespace {

// A number never spans more than max_number_chars bytes, which is all that is
// ever carried over to the next block. After a block there is room for the
// codes of one pause's read past its key (pass_to_input).
constexpr std::size_t block = input_block_size;
char in_buf[block + max_number_chars + max_read_codes];
std::size_t in_pos = 0;
std::size_t in_len = 0;
bool in_end = false;

// Moves the unread bytes to the front of the buffer.
void keep_unread() {
    in_len -= in_pos;
    std::memmove(in_buf, in_buf + in_pos, in_len);
    in_pos = 0;
}

// Keeps the unread bytes, reads one more block after them.
// Returns false at the end of input, which is final: nothing is read after it.
bool fill() {
    if (in_end)
        return false;
    keep_unread();
    std::ptrdiff_t r = read_some(0, in_buf + in_len, block);
    if (r < 0)
        fail("standard input", errno);
    if (r == 0) {
        in_end = true;
        return false;
    }
    in_len += static_cast<std::size_t>(r);
    return true;
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

read_status read_int(std::int32_t &n) {
    flush_output();
    for (;;) {
        while (in_pos < in_len && is_space(in_buf[in_pos]))
            ++in_pos;
        if (in_pos < in_len)
            break;
        if (!fill())
            return read_status::end;
    }
    // Read on only while the number could still go on: a terminal delivers a
    // line at a time, and the line already read must not wait for the next.
    scan_result s = scan_int(in_buf + in_pos, in_len - in_pos);
    while (s.more && fill())
        s = scan_int(in_buf + in_pos, in_len - in_pos);
    n = s.value;
    in_pos += s.used;
    return s.used > 0 ? read_status::ok : read_status::no_number;
}

void skip_line() {
    for (;;) {
        const char *p =
            static_cast<const char *>(std::memchr(in_buf + in_pos, '\n', in_len - in_pos));
        if (p) {
            in_pos = static_cast<std::size_t>(p - in_buf) + 1;
            return;
        }
        in_pos = in_len;
        if (!fill())
            return;
    }
}

bool pass_to_input(const unsigned char *codes, std::size_t n) {
    if (in_end)
        return false;
    if (sizeof in_buf - in_len < n)
        keep_unread();
    if (sizeof in_buf - in_len < n)
        return false;
    std::memcpy(in_buf + in_len, codes, n);
    in_len += n;
    return true;
}
