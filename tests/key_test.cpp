// Which codes read from the terminal make one key.
#include "console/posix/key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct key_case {
    const char *name;
    std::string codes;  // read so far
    bool more;          // more may still come within the wait
    std::size_t length; // of the key; 0: read one more code
};

void PrintTo(const key_case &c, std::ostream *os) {
    *os << c.name;
}

class key_codes : public testing::TestWithParam<key_case> {};

TEST_P(key_codes, make_one_key_and_leave_the_rest) {
    const key_case &c = GetParam();
    const auto *codes = reinterpret_cast<const unsigned char *>(c.codes.data());
    EXPECT_EQ(key_length(codes, c.codes.size(), c.more), c.length);
}

std::string long_csi(std::size_t n) {
    return "\x1b[" + std::string(n - 2, '1');
}

INSTANTIATE_TEST_SUITE_P(
    rules, key_codes,
    testing::Values(
        // A code that starts no sequence, whatever follows.
        key_case{"letter", "k", true, 1}, key_case{"letter_then_a_line", "k3\n", true, 1},
        key_case{"control", "\x04x", true, 1}, key_case{"stray_continuation", "\x80x", true, 1},
        key_case{"no_lead_byte", "\xc0\x80", true, 1}, key_case{"byte_ff", "\xff", true, 1},
        // UTF-8: the lead byte and the continuation bytes it announces.
        key_case{"utf8_two",
                 "\xc3\xa9"
                 "3",
                 true, 2},
        key_case{"utf8_three",
                 "\xe2\x82\xac"
                 "3",
                 true, 3},
        key_case{"utf8_four", "\xf0\x9f\x98\x80", true, 4},
        key_case{"utf8_lead_waits", "\xe2", true, 0},
        key_case{"utf8_part_waits", "\xe2\x82", true, 0},
        key_case{"utf8_part_after_the_wait", "\xe2\x82", false, 2},
        // Latin-1: é is 0xE9 alone; what follows is not the key's.
        key_case{"latin1_then_a_key",
                 "\xe9"
                 "3",
                 true, 1},
        key_case{"latin1_after_the_wait", "\xe9", false, 1},
        key_case{"lead_then_a_lead", "\xc3\xc3", true, 1},
        // ESC alone, after the wait.
        key_case{"esc_waits", "\x1b", true, 0}, key_case{"esc_alone", "\x1b", false, 1},
        // CSI: parameters, intermediates, a final byte.
        key_case{"arrow", "\x1b[A3\n", true, 3}, key_case{"f5", "\x1b[15~", true, 5},
        key_case{"ctrl_arrow", "\x1b[1;5A", true, 6},
        key_case{"csi_intermediate", "\x1b[1 q", true, 5},
        key_case{"csi_waits", "\x1b[15", true, 0},
        key_case{"csi_after_the_wait", "\x1b[15", false, 4},
        key_case{"esc_bracket_after_the_wait", "\x1b[", false, 2},
        key_case{"csi_broken_by_a_control", "\x1b[1\x03", true, 3},
        key_case{"csi_broken_by_esc", "\x1b[\x1b", true, 2},
        key_case{"parameter_after_intermediate", "\x1b[ 1", true, 3},
        // SS3: ESC O and one byte.
        key_case{"ss3", "\x1bOP3", true, 3}, key_case{"ss3_waits", "\x1bO", true, 0},
        key_case{"alt_o_after_the_wait", "\x1bO", false, 2},
        key_case{"ss3_broken_by_esc", "\x1bO\x1b", true, 2},
        // Alt with a key: ESC and that key's codes.
        key_case{"alt_3",
                 "\x1b"
                 "33\n",
                 true, 2},
        key_case{"alt_utf8_letter", "\x1b\xc3\xa9", true, 3},
        key_case{"alt_utf8_waits", "\x1b\xc3", true, 0},
        key_case{"alt_latin1",
                 "\x1b\xe9"
                 "3",
                 true, 2},
        key_case{"alt_arrow", "\x1b\x1b[A", true, 4},
        key_case{"esc_esc_after_the_wait", "\x1b\x1b", false, 2},
        // A sequence that never ends is cut at the bound.
        key_case{"endless_csi_waits_below_the_bound", long_csi(max_key_codes - 1), true, 0},
        key_case{"endless_csi_cut", long_csi(max_key_codes), true, max_key_codes},
        key_case{"endless_csi_cut_past_it", long_csi(max_key_codes + 8), true, max_key_codes}),
    [](const testing::TestParamInfo<key_case> &i) { return std::string(i.param.name); });

} // namespace
