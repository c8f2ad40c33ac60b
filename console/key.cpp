// The codes of one key press: see key.h.
#include "console/key.h"

namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char csi_8bit = 0x9b;
constexpr unsigned char ss3_8bit = 0x8f;

bool in(unsigned char c, unsigned low, unsigned high) {
    return c >= low && c <= high;
}

// What the codes read so far show of the key.
struct key_end {
    std::size_t length; // 0: not known yet, the key may go on
    bool text;          // going on, it waits for the rest of a UTF-8 character
    // A sequence broken by codes[length], which neither goes on with it nor
    // ends it: the length of its introducer, which is then the key.
    std::size_t introducer;
};

constexpr key_end goes_on = {0, false, 0};

key_end ends_at(std::size_t length) {
    return {length, false, 0};
}

key_end broken_at(std::size_t length, std::size_t introducer) {
    return {length, false, introducer};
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

// A CSI sequence whose introducer ends before codes[i].
key_end csi(const unsigned char *codes, std::size_t i, std::size_t n) {
    if (i < n && codes[i] == '[') {
        if (i + 1 == n)
            return goes_on;
        return ends_at(in(codes[i + 1], 0x40, 0x7E) ? i + 2 : i + 1);
    }
    const std::size_t introducer = i;
    std::size_t parameters = i;
    while (i < n && in(codes[i], 0x30, 0x3F))
        ++i;
    if (i < n && i > parameters && codes[i] == '$')
        return ends_at(i + 1);
    while (i < n && in(codes[i], 0x20, 0x2F))
        ++i;
    if (i == n)
        return goes_on;
    return in(codes[i], 0x40, 0x7E) ? ends_at(i + 1) : broken_at(i, introducer);
}

// An SS3 sequence whose introducer ends before codes[i].
key_end ss3(const unsigned char *codes, std::size_t i, std::size_t n) {
    if (i == n)
        return goes_on;
    if (!in(codes[i], 0x30, 0x3F))
        return ends_at(in(codes[i], 0x20, 0x7E) ? i + 1 : i);
    const std::size_t introducer = i;
    while (i < n && in(codes[i], 0x30, 0x3F))
        ++i;
    if (i == n)
        return goes_on;
    return in(codes[i], 0x40, 0x7E) ? ends_at(i + 1) : broken_at(i, introducer);
}

key_end end_of(const unsigned char *codes, std::size_t n) {
    if (codes[0] == csi_8bit)
        return csi(codes, 1, n);
    if (codes[0] == ss3_8bit)
        return ss3(codes, 1, n);
    if (codes[0] == esc) {
        if (n < 2)
            return goes_on;
        switch (codes[1]) {
        case '[':
            return csi(codes, 2, n);
        case 'O':
            return ss3(codes, 2, n);
        case '?':
            if (n < 3)
                return goes_on;
            return ends_at(in(codes[2], 'l', 'y') || codes[2] == 'M' ? 3 : 2);
        case esc:
            if (n < 3)
                return goes_on;
            if (codes[2] != '[' && codes[2] != 'O')
                return ends_at(2);
            break;
        }
        key_end alt = end_of(codes + 1, n - 1);
        if (alt.length > 0)
            ++alt.length;
        if (alt.introducer > 0)
            ++alt.introducer;
        return alt;
    }
    std::size_t need = continuations(codes[0]);
    for (std::size_t i = 1; i <= need; ++i) {
        if (i == n)
            return {0, true, 0};
        if (!in(codes[i], 0x80, 0xBF))
            return ends_at(i);
    }
    return ends_at(need + 1);
}

} // namespace

std::size_t key_length(const unsigned char *codes, std::size_t n, bool more) {
    if (n > max_read_codes)
        n = max_read_codes;
    key_end end = end_of(codes, n);
    // A sequence broken within a key's bound backs off to its introducer:
    // what came after it was typed as keys of their own (Alt+[ and 3 Enter).
    // One cut at the bound keeps what it had.
    if (end.introducer > 0 && end.length < max_key_codes)
        return end.introducer;
    if (end.length > 0)
        return end.length;
    return more && n < max_read_codes ? 0 : n;
}

bool key_awaits_text(const unsigned char *codes, std::size_t n) {
    key_end end = end_of(codes, n);
    return end.length == 0 && end.text;
}
