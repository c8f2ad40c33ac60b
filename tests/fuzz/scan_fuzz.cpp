// libFuzzer target: scan_int against a plain model of the number rules, on
// arbitrary bytes. The input lives in a buffer of exactly its size, so any
// read past it is caught by AddressSanitizer.
#include "console/scan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int digit_of(char c) {
    const char *digits = "0123456789abcdefABCDEF";
    const char *at = c ? std::strchr(digits, c) : nullptr;
    if (!at)
        return 99;
    int i = static_cast<int>(at - digits);
    return i < 16 ? i : i - 6;
}

// The rules as a reader states them: the first 15 characters at most; an
// optional sign; "0x" then hexadecimal, a leading 0 then octal, else decimal.
scan_result model(const std::string &input) {
    std::string s = input.substr(0, 15);
    std::size_t start = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        start = 1;
    int base = 10;
    if (s.compare(start, 2, "0x") == 0 || s.compare(start, 2, "0X") == 0) {
        base = 16;
        start += 2;
    } else if (s.compare(start, 1, "0") == 0) {
        base = 8;
    }
    std::size_t end = start;
    while (end < s.size() && digit_of(s[end]) < base)
        ++end;
    bool more = end == input.size() && input.size() < 15;
    if (end == start)
        return {0, 0, more};
    long long v = std::strtoll(s.substr(start, end - start).c_str(), nullptr, base);
    if (s[0] == '-')
        v = -v;
    v = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
    return {static_cast<std::int32_t>(v), end, more};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    char *text = static_cast<char *>(std::malloc(size ? size : 1));
    std::memcpy(text, data, size);
    scan_result got = scan_int(text, size);
    scan_result want = model(std::string(text, size));
    std::free(text);
    if (got.value != want.value || got.used != want.used || got.more != want.more)
        std::abort();
    return 0;
}
