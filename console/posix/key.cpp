// The codes of one key press: see key.h.
#include "console/posix/key.h"

namespace {

constexpr unsigned char esc = 0x1b;

bool in(unsigned char c, unsigned low, unsigned high) {
    return c >= low && c <= high;
}

// The continuation bytes that a UTF-8 lead byte announces; 0 for any other byte.
std::size_t continuations(unsigned char c) {
    if (in(c, 0xC2, 0xDF))
        return 1;
    if (in(c, 0xE0, 0xEF))
        return 2;
    if (in(c, 0xF0, 0xF4))
        return 3;
    return 0;
}

// The key's length if the n codes show where it ends, else 0.
std::size_t key_end(const unsigned char *codes, std::size_t n) {
    if (codes[0] == esc) {
        if (n < 2)
            return 0;
        if (codes[1] == '[') {
            std::size_t i = 2;
            while (i < n && in(codes[i], 0x30, 0x3F))
                ++i;
            while (i < n && in(codes[i], 0x20, 0x2F))
                ++i;
            if (i == n)
                return 0;
            return in(codes[i], 0x40, 0x7E) ? i + 1 : i;
        }
        if (codes[1] == 'O') {
            if (n < 3)
                return 0;
            return in(codes[2], 0x20, 0x7E) ? 3 : 2;
        }
        std::size_t alt = key_end(codes + 1, n - 1);
        return alt > 0 ? alt + 1 : 0;
    }
    std::size_t need = continuations(codes[0]);
    for (std::size_t i = 1; i <= need; ++i) {
        if (i == n)
            return 0;
        if (!in(codes[i], 0x80, 0xBF))
            return i;
    }
    return need + 1;
}

} // namespace

std::size_t key_length(const unsigned char *codes, std::size_t n, bool more) {
    if (n > max_key_codes)
        n = max_key_codes;
    std::size_t end = key_end(codes, n);
    if (end > 0)
        return end;
    return more && n < max_key_codes ? 0 : n;
}
