// Which codes read from the terminal make one key.
#include "console/key.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct key_case {
    const char *name;
    std::string codes;  // read so far
    bool more;          // more may still come within the wait
    std::size_t length; // of the key; 0: read one more code
};

NAMED_ROWS(key_case);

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
        key_case{"byte_ff", "\xff", true, 1},
        // UTF-8: the lead byte and the continuation bytes it announces, at
        // the edges of each length; bytes that announce nothing are a key
        // of one code.
        key_case{"utf8_two",
                 "\xc3\xa9"
                 "3",
                 true, 2},
        key_case{"utf8_last_of_two_u07ff", "\xdf\xbf", true, 2},
        key_case{"utf8_first_of_three_u0800", "\xe0\xa0\x80", true, 3},
        key_case{"utf8_three",
                 "\xe2\x82\xac"
                 "3",
                 true, 3},
        key_case{"utf8_last_of_three_ufffd", "\xef\xbf\xbd", true, 3},
        key_case{"utf8_four", "\xf0\x9f\x98\x80", true, 4},
        key_case{"utf8_last_u10ffff", "\xf4\x8f\xbf\xbf", true, 4},
        key_case{"no_lead_c0", "\xc0\x80", true, 1}, key_case{"no_lead_c1", "\xc1\xbf", true, 1},
        key_case{"no_lead_f5", "\xf5\x80\x80\x80", true, 1},
        key_case{"no_lead_f7", "\xf7\xbf", true, 1}, key_case{"utf8_lead_waits", "\xe2", true, 0},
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
        // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte
        // 0x40-0x7E; a row at each edge of a class.
        key_case{"xterm_up", "\x1b[A3\n", true, 3}, key_case{"xterm_f5", "\x1b[15~", true, 5},
        key_case{"xterm_f9_parameter_0", "\x1b[20~", true, 5},
        key_case{"private_marker", "\x1b[?25h", true, 6},
        key_case{"xterm_ctrl_up", "\x1b[1;5A", true, 6},
        key_case{"rxvt_ctrl_shift_insert_final_at", "\x1b[2@", true, 4},
        key_case{"intermediate_space", "\x1b[1 q", true, 5},
        key_case{"intermediate_slash", "\x1b[1/q", true, 5},
        key_case{"csi_waits", "\x1b[15", true, 0},
        key_case{"csi_after_the_wait", "\x1b[15", false, 4},
        key_case{"esc_bracket_after_the_wait", "\x1b[", false, 2},
        // Broken by a code that neither goes on with it nor ends it: the key
        // is ESC [ alone (Alt+[), the rest typed after it.
        key_case{"csi_broken_by_a_control", "\x1b[1\x03", true, 2},
        key_case{"csi_broken_by_del", "\x1b[1\x7f", true, 2},
        key_case{"csi_broken_by_esc", "\x1b[\x1b", true, 2},
        key_case{"parameter_after_intermediate", "\x1b[ 1", true, 2},
        // The Linux console's (and cygwin's) F1-F5: ESC [ [ and a letter.
        key_case{"linux_f1", "\x1b[[A3", true, 4}, key_case{"linux_f5", "\x1b[[E", true, 4},
        key_case{"linux_lowest_final_at", "\x1b[[@", true, 4},
        key_case{"linux_f1_waits", "\x1b[[", true, 0},
        key_case{"linux_f1_after_the_wait", "\x1b[[", false, 3},
        key_case{"esc_bracket_bracket_then_a_digit", "\x1b[[1", true, 3},
        key_case{"linux_alt_f1", "\x1b\x1b[[A", true, 5},
        // rxvt's shifted keys: $ right after the parameters ends the key.
        key_case{"rxvt_shift_insert", "\x1b[2$3\n", true, 4},
        key_case{"rxvt_shift_page_down", "\x1b[6$", true, 4},
        key_case{"dollar_without_parameters_is_an_intermediate", "\x1b[$", true, 0},
        // SS3: ESC O and one byte, or parameters and a final byte.
        key_case{"xterm_f1", "\x1bOP3", true, 3},
        key_case{"xterm_keypad_space", "\x1bO 3", true, 3}, key_case{"ss3_waits", "\x1bO", true, 0},
        key_case{"alt_o_after_the_wait", "\x1bO", false, 2},
        key_case{"ss3_broken_by_esc", "\x1bO\x1b", true, 2},
        key_case{"konsole_shift_f1", "\x1bO2P3", true, 4},
        key_case{"gnome_shift_f1", "\x1bO1;2P3", true, 6},
        key_case{"ss3_parameters_wait", "\x1bO1;2", true, 0},
        key_case{"ss3_parameters_broken_by_esc", "\x1bO2\x1b", true, 2},
        // 8-bit CSI and SS3 (xterm-8bit, vt220-8bit).
        key_case{"xterm_8bit_up",
                 "\x9b"
                 "A3",
                 true, 2},
        key_case{"vt220_8bit_page_down",
                 "\x9b"
                 "6~3\n",
                 true, 3},
        key_case{"xterm_8bit_f1", "\x8fP3", true, 2}, key_case{"csi_8bit_waits", "\x9b", true, 0},
        key_case{"csi_8bit_after_the_wait", "\x9b", false, 1},
        // vt52's keypad in application mode, ESC ? and a letter; else Alt+?.
        key_case{"vt52_keypad_1", "\x1b?q3", true, 3},
        key_case{"vt52_keypad_enter", "\x1b?M3", true, 3},
        key_case{"vt52_keypad_comma", "\x1b?l", true, 3},
        key_case{"vt52_keypad_minus", "\x1b?m", true, 3},
        key_case{"vt52_keypad_period", "\x1b?n", true, 3},
        key_case{"alt_question_mark_then_a_digit", "\x1b?3", true, 2},
        key_case{"esc_question_mark_waits", "\x1b?", true, 0},
        key_case{"alt_question_mark_after_the_wait", "\x1b?", false, 2},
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
        key_case{"rxvt_alt_up", "\x1b\x1b[A", true, 4},
        key_case{"rxvt_alt_f1", "\x1b\x1b[11~", true, 6},
        key_case{"alt_ss3", "\x1b\x1bOA", true, 4},
        // Esc held down: ESC ESC is Alt+Esc, and the next ESC begins a key.
        key_case{"esc_esc_waits", "\x1b\x1b", true, 0},
        key_case{"esc_held_down", "\x1b\x1b\x1b", true, 2},
        key_case{"esc_esc_after_the_wait", "\x1b\x1b", false, 2},
        // A sequence longer than a key is read to its end, within a bound.
        key_case{"long_csi_read_to_its_end", long_csi(max_key_codes + 8) + "~3", true,
                 max_key_codes + 9},
        // Broken past a key's bound: cut there, not backed off; only the code
        // that broke it is not the key's.
        key_case{"long_csi_broken_past_the_bound", long_csi(max_key_codes + 8) + "\x03", true,
                 max_key_codes + 8},
        key_case{"csi_broken_at_the_bound", long_csi(max_key_codes) + "\x03", true, max_key_codes},
        key_case{"csi_broken_right_below_the_bound", long_csi(max_key_codes - 1) + "\x03", true, 2},
        key_case{"endless_csi_waits_below_the_bound", long_csi(max_read_codes - 1), true, 0},
        key_case{"endless_csi_cut", long_csi(max_read_codes), true, max_read_codes},
        key_case{"endless_csi_cut_past_it", long_csi(max_read_codes + 8), true, max_read_codes}),
    row_name());

// What an unfinished key waits for: on a terminal that sends Latin-1, the
// pause waits for the rest of a character only if it is already there.
struct awaits_case {
    const char *name;
    std::string codes;
    bool text;
};

NAMED_ROWS(awaits_case);

class unfinished_key : public testing::TestWithParam<awaits_case> {};

TEST_P(unfinished_key, waits_for_text_or_a_sequence) {
    const awaits_case &c = GetParam();
    const auto *codes = reinterpret_cast<const unsigned char *>(c.codes.data());
    EXPECT_EQ(key_awaits_text(codes, c.codes.size()), c.text);
}

INSTANTIATE_TEST_SUITE_P(keys, unfinished_key,
                         testing::Values(awaits_case{"utf8_lead", "\xe9", true},
                                         awaits_case{"utf8_part", "\xe2\x82", true},
                                         awaits_case{"alt_utf8_lead", "\x1b\xc3", true},
                                         awaits_case{"esc", "\x1b", false},
                                         awaits_case{"csi", "\x1b[1", false},
                                         awaits_case{"a_whole_letter", "\xc3\xa9", false}),
                         row_name());

} // namespace
