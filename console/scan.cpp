/*
 * Parses an integer at the very start of a buffer, skipping no blanks: an optional sign, a prefix
 * that picks the base, then digits until one does not fit.
 */
#include "console/scan.h"

namespace {

int digit_value(char c, int base) {
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else
        return -1;
    // In base 8, "08" stops at the 8: value 0, one character used.
    return d < base ? d : -1;
}

} // namespace

scan_result scan_int(const char *text, std::size_t len) {
    const std::size_t limit = len < max_number_chars ? len : max_number_chars;
    std::size_t i = 0;
    bool negative = false;
    if (i < limit && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    int base = 10;
    std::size_t digits_from = i;
    if (i < limit && text[i] == '0') {
        if (i + 1 < limit && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            digits_from = i + 2;
        } else {
            base = 8; // the leading 0 is itself an octal digit
        }
    }

    // At most 15 characters: 13 hexadecimal or 15 decimal digits fit in 64 bits.
    std::int64_t value = 0;
    i = digits_from;
    for (int d; i < limit && (d = digit_value(text[i], base)) >= 0; ++i)
        value = value * base + d;

    // A character that is no digit leaves i below len: "12 " is complete, "12" may go on.
    const bool more = i == len && len < max_number_chars;
    // A lone sign or a bare "0x" is no number and uses nothing.
    if (i == digits_from)
        return {0, 0, more};
    // Negated before clamping, so that -2147483648 comes through exact.
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return {static_cast<std::int32_t>(value), i, more};
}
