// The codes that a pause keeps for the pauses after it: the rest of a key's
// codes, and the codes read past the key to learn that it had ended. Those
// were typed after the key: standard input's next input when it is the same
// terminal, else the start of the next key, which waits no longer than its
// first codes would have. First the store's rules alone, with the times the
// codes came; then the pause that uses them, under a pseudo-terminal.
#include "child.h"
#include "console/key_store.h"
#include "dialogue.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Codes typed at the keyboard, in one write at a time in ms.
struct typed {
    long long at_ms;
    std::string codes;
};

// The keyboard as the pause reads it, one code at a time, each within the
// wait for the rest of the key; standard input takes what was typed past a
// key when it is the same terminal.
class keyboard_model {
  public:
    keyboard_model(const std::vector<typed> &writes, bool stdin_is_terminal, bool utf8)
        : stdin_is_terminal_(stdin_is_terminal), utf8_(utf8) {
        for (const typed &w : writes)
            for (char c : w.codes)
                codes_.push_back({w.at_ms, static_cast<unsigned char>(c)});
    }

    // One pause that begins at now_ms, which it moves on to when it ends;
    // the code that ends it, or -1 when nothing more was typed.
    int pause(long long &now_ms) {
        int code = take_code(store_, now_ms, utf8_);
        if (code >= 0)
            return code;
        while (next_ < codes_.size()) {
            long long at = codes_[next_].first;
            if (store_.read > 0) {
                int wait = rest_wait_ms(store_, now_ms, utf8_);
                if (wait < 0 || at > now_ms + wait) {
                    now_ms += std::max(wait, 0);
                    break;
                }
            }
            now_ms = std::max(now_ms, at);
            if (add_code(store_, codes_[next_++].second, now_ms))
                break;
        }
        if (!end_key(store_))
            return -1;
        std::size_t n;
        const unsigned char *past = past_key(store_, n);
        if (stdin_is_terminal_) {
            to_stdin_.append(reinterpret_cast<const char *>(past), n);
            drop_past_key(store_);
        }
        return take_code(store_, now_ms, utf8_);
    }

    const std::string &to_stdin() const {
        return to_stdin_;
    }

  private:
    std::vector<std::pair<long long, unsigned char>> codes_;
    std::size_t next_ = 0;
    key_store store_{};
    std::string to_stdin_;
    bool stdin_is_terminal_;
    bool utf8_;
};

struct store_case {
    const char *name;
    std::vector<typed> writes;
    std::vector<long long> pauses; // when each begins, at the earliest: the last one's end
    bool stdin_is_terminal;
    // Each pause's code in hex, and when it ended: "1b@0 5b@20".
    std::string ended;
    std::string to_stdin = {};
    bool utf8 = false;
};

NAMED_ROWS(store_case);

std::string run_pauses(keyboard_model &keyboard, const std::vector<long long> &pauses) {
    std::string trace;
    long long now = 0;
    for (long long begins : pauses) {
        now = std::max(now, begins);
        int code = keyboard.pause(now);
        const char *gap = trace.empty() ? "" : " ";
        char step[32];
        if (code < 0)
            std::snprintf(step, sizeof step, "%s-@%lld", gap, now);
        else
            std::snprintf(step, sizeof step, "%s%02x@%lld", gap, code, now);
        trace += step;
    }
    return trace;
}

class key_store_rules : public testing::TestWithParam<store_case> {};

TEST_P(key_store_rules, hand_out_each_code_once_in_the_order_typed) {
    const store_case &c = GetParam();
    keyboard_model keyboard(c.writes, c.stdin_is_terminal, c.utf8);
    EXPECT_EQ(run_pauses(keyboard, c.pauses), c.ended);
    EXPECT_EQ(keyboard.to_stdin(), c.to_stdin);
}

const std::vector<long long> at_once(std::size_t pauses) {
    return std::vector<long long>(pauses, 0);
}

const bool terminal = true; // standard input is the keyboard's terminal
const bool pipe = false;

INSTANTIATE_TEST_SUITE_P(
    typed, key_store_rules,
    testing::Values(
        // A sequence broken before the key's bound backs off to its
        // introducer; the codes after it were typed as keys of their own.
        // Each row is named by the key that the broken sequence starts like,
        // typed with 3 Enter in one write; the codes read past the key go to
        // standard input, what comes after them stays in the terminal.
        store_case{
            "xterm_alt_bracket", {{0, "\x1b[3\n"}}, at_once(2), terminal, "1b@0 5b@0", "3\n"},
        store_case{"xterm_alt_o", {{0, "\x1bO3\n"}}, at_once(2), terminal, "1b@0 4f@0", "3\n"},
        store_case{"xterm_alt_esc",
                   {{0, "\x1b\x1b"
                        "3\n"}},
                   at_once(2),
                   terminal,
                   "1b@0 1b@0",
                   "3"},
        store_case{"meta_esc_8bit_csi",
                   {{0, "\x9b"
                        "3\n"}},
                   at_once(1),
                   terminal,
                   "9b@0",
                   "3\n"},
        store_case{"meta_ctrl_o_8bit_ss3",
                   {{0, "\x8f"
                        "3\n"}},
                   at_once(1),
                   terminal,
                   "8f@0",
                   "3\n"},
        store_case{"rxvt_alt_alt_bracket",
                   {{0, "\x1b\x1b[3\n"}},
                   at_once(3),
                   terminal,
                   "1b@0 1b@0 5b@0",
                   "3\n"},
        store_case{"alt_meta_esc",
                   {{0, "\x1b\x9b"
                        "3\n"}},
                   at_once(2),
                   terminal,
                   "1b@0 9b@0",
                   "3\n"},
        store_case{"sco_f42", {{0, "\x1b[[3\n"}}, at_once(3), terminal, "1b@0 5b@0 5b@0", "3"},
        store_case{"xterm_ctrl_up_broken",
                   {{0, "\x1b[1;5\x03"}},
                   at_once(2),
                   terminal,
                   "1b@0 5b@0",
                   "1;5\x03"},
        store_case{"konsole_shift_f1_broken",
                   {{0, "\x1bO2\x1b"}},
                   at_once(2),
                   terminal,
                   "1b@0 4f@0",
                   "2\x1b"},
        store_case{"latin1_letter",
                   {{0, "\xe9"
                        "3\n"}},
                   at_once(1),
                   terminal,
                   "e9@0",
                   "3"},
        store_case{"latin1_letter_on_a_utf8_terminal",
                   {{0, "\xe9"
                        "3\n"}},
                   at_once(1),
                   terminal,
                   "e9@0",
                   "3",
                   true},
        // A whole key reads nothing past it.
        store_case{"xterm_up", {{0, "\x1b[A3\n"}}, at_once(3), terminal, "1b@0 5b@0 41@0"},
        // Where standard input is not the terminal, the codes past the key
        // end the next pauses.
        store_case{
            "xterm_alt_bracket_kept", {{0, "\x1b[3\n"}}, at_once(4), pipe, "1b@0 5b@0 33@0 0a@0"},
        store_case{"latin1_letter_then_an_arrow_kept",
                   {{0, "\xe9\x1b[A"}},
                   at_once(4),
                   pipe,
                   "e9@0 1b@0 5b@0 41@0"},
        // The rest of a key comes within the wait, about 50 ms after its
        // last code, or is a key of its own.
        store_case{"rest_within_the_wait",
                   {{0, "\x1b"}, {45, "[A"}},
                   at_once(3),
                   terminal,
                   "1b@45 5b@45 41@45"},
        store_case{"rest_after_the_wait",
                   {{0, "\x1b"}, {55, "[A"}},
                   at_once(3),
                   terminal,
                   "1b@50 5b@55 41@55"},
        store_case{"esc_then_a_key_after_the_wait",
                   {{0, "\x1b"}, {150, "k"}},
                   at_once(2),
                   terminal,
                   "1b@50 6b@150"},
        store_case{"utf8_rest_within_the_wait",
                   {{0, "\xc3"}, {20, "\xa9"}},
                   at_once(2),
                   terminal,
                   "c3@20 a9@20",
                   "",
                   true},
        // A terminal that does not send UTF-8: only what has come already.
        store_case{"latin1_terminal_waits_for_no_rest",
                   {{0, "\xc3"}, {20, "\xa9"}},
                   at_once(2),
                   terminal,
                   "c3@0 a9@20"},
        // A kept code that begins a key waits only for what is left of its
        // wait, counted from when it was read; after that it is a key alone.
        store_case{"kept_esc_alone_after_its_wait",
                   {{0, "\xc3\x1b"}, {4000, "[A"}},
                   {0, 2000, 2000, 2000},
                   pipe,
                   "c3@0 1b@2000 5b@4000 41@4000"},
        store_case{"kept_esc_waits_what_is_left",
                   {{0, "\xc3\x1b"}, {70, "[A"}},
                   {0, 40, 40, 40},
                   pipe,
                   "c3@0 1b@50 5b@70 41@70"},
        store_case{"kept_esc_joins_a_rest_within_its_wait",
                   {{0, "\xc3\x1b"}, {30, "[A"}},
                   {0, 10, 10, 10},
                   pipe,
                   "c3@0 1b@30 5b@30 41@30"},
        store_case{"esc_held_then_an_arrow_later",
                   {{0, "\x1b\x1b\x1b"}, {4000, "[A"}},
                   {0, 0, 2000, 2000, 2000},
                   pipe,
                   "1b@0 1b@0 1b@2000 5b@4000 41@4000"},
        store_case{"kept_lead_byte_on_a_utf8_terminal",
                   {{0, "\xe9\xc3"}, {3000, "\xa9"}},
                   {0, 2000, 2000},
                   pipe,
                   "e9@0 c3@2000 a9@3000",
                   "",
                   true},
        // Nothing typed: the pause has no key.
        store_case{"nothing_typed", {}, at_once(1), terminal, "-@0"}),
    row_name());

// A sequence cut at the key's bound keeps its first max_key_codes codes, one
// pause each; the code that broke it is the next input.
TEST(key_store_rules, a_sequence_broken_past_the_bound_is_cut_not_backed_off) {
    std::string csi = "\x1b[" + std::string(38, '1');
    keyboard_model keyboard({{0, csi + "\x03"}}, terminal, false);
    std::string expected;
    for (std::size_t i = 0; i < max_key_codes; ++i) {
        char step[16];
        std::snprintf(step, sizeof step, "%s%02x@0", i ? " " : "",
                      static_cast<unsigned char>(csi[i]));
        expected += step;
    }
    EXPECT_EQ(run_pauses(keyboard, at_once(max_key_codes + 1)), expected + " -@0");
    EXPECT_EQ(keyboard.to_stdin(), "\x03");
}

// Typed in one write at the first pause, standard input a pipe of `pauses`
// choices of 3 and the exit: the keys end those pauses, and what follows the
// last key stays in the terminal. A pause that read the terminal while it
// still had a whole key of its own would take from what stays there.
struct read_past_case {
    const char *name;
    std::string typed;
    int pauses;       // the codes of the keys, one pause each
    std::string left; // in the terminal after the exit
};

NAMED_ROWS(read_past_case);

class read_past_a_key : public testing::TestWithParam<read_past_case> {};

TEST_P(read_past_a_key, the_code_read_past_a_key_begins_the_next_one) {
    const read_past_case &c = GetParam();
    pty_options options = piped_stdin(repeat("3\n", c.pauses) + "6\n");
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type(c.typed);
    EXPECT_EQ(p.next_status(), exited(1)) << "the keys did not end every pause";
    EXPECT_EQ(p.typed_ahead(), c.left) << "a pause took from the terminal";
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    keys, read_past_a_key,
    testing::Values(
        // A Latin-1 é (the lead byte of a UTF-8 character of three bytes)
        // and a letter: the letter is read to see that é has ended.
        read_past_case{"a_latin1_letter_then_a_letter", "\xe9k3\n", 2, "3\n"},
        // Once the letter is used up, the next pause reads the terminal
        // again: Enter ends it, and the 3 stays.
        read_past_case{"a_latin1_letter_then_a_letter_then_enter", "\xe9k\r3\n", 3, "3\n"},
        // A Latin-1 é and then an arrow key: ESC, read past é, starts the
        // next key, whose rest the next pause reads from the terminal.
        read_past_case{"a_latin1_letter_then_an_arrow_key", "\xe9\x1b[A3\n", 4, "3\n"},
        // A key that begins a longer one, and a line: the codes read to see
        // that the key has ended, and those after them, end a pause each.
        read_past_case{"xterm_alt_bracket_and_a_line", "\x1b[3\n", 4, ""},
        read_past_case{"xterm_alt_esc_and_a_line",
                       "\x1b\x1b"
                       "3\n",
                       4, ""},
        read_past_case{"sco_f42_and_a_line", "\x1b[[3\n", 5, ""},
        // A sequence cut at a key's bound: the code that broke it is the next
        // key's, neither lost nor left in the terminal.
        read_past_case{"an_overlong_csi_then_enter", "\x1b[" + std::string(40, '1') + "\r",
                       static_cast<int>(max_key_codes) + 1, ""},
        read_past_case{"an_overlong_csi_then_an_arrow_key",
                       "\x1b[" + std::string(40, '1') + "\x1b[A",
                       static_cast<int>(max_key_codes) + 3, ""},
        // A Latin-1 é and an arrow key: each code ends a pause of its own;
        // with one pause the ESC read past é is lost at the exit, and the
        // rest stays in the terminal.
        read_past_case{"a_latin1_letter_then_an_arrow_key_alone", "\xe9\x1b[A", 4, ""},
        read_past_case{"a_latin1_letter_then_an_arrow_key_at_the_last_pause", "\xe9\x1b[A", 1,
                       "[A"},
        read_past_case{"a_latin1_letter_and_a_line",
                       "\xe9"
                       "3\n",
                       3, ""}),
    row_name());

// A pause that ends without a key while the terminal stays open: the call
// fixture makes one call of the second pause fail. The first pause's key is
// used up by then, so the third pause must wait for a key of its own.
struct no_key_case {
    const char *name;
    std::vector<std::string> fixture;
};

NAMED_ROWS(no_key_case);

class after_a_pause_without_a_key : public testing::TestWithParam<no_key_case> {};

TEST_P(after_a_pause_without_a_key, the_next_pause_waits_for_a_key_of_its_own) {
    SKIP_UNLESS_FIXTURE_LOADS();
    const no_key_case &c = GetParam();
    pty_options options = piped_stdin("3\n3\n3\n6\n");
    options.fixture = c.fixture;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type("k");
    // The second pause ends at once, and the third shows its prompt.
    ASSERT_TRUE(p.wait_for(pause_prompt)) << "the first key did not end the first pause";
    ASSERT_TRUE(p.wait_for(pause_prompt)) << "the second pause waited";
    ASSERT_TRUE(p.wait_raw(true)) << "the third pause is not in its modes";
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    EXPECT_EQ(p.next_status(0), -1) << "ended without a key";
    p.type("q");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_EQ(p.typed_ahead(), "") << "the third pause did not take its key";
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    calls, after_a_pause_without_a_key,
    testing::Values(no_key_case{"modes_not_settable", {fail_at("tcsetattr+raw", 2, EIO)}},
                    // The pause sleeps in ppoll, or in pselect where the system has no
                    // ppoll: the second of whichever it calls fails.
                    no_key_case{
                        "wait_failed",
                        {fail_at("ppoll@tty", 2, ENOMEM), fail_at("pselect@tty", 2, ENOMEM)}}),
    row_name());

// Standard input the terminal: the codes read past a key come after what the
// menu's line left in the input, and before what is still in the terminal.
TEST(typed_past_a_key, comes_after_the_line_read_before_it) {
    pty_run p;
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("3 3\n");
    ASSERT_TRUE(p.wait_for_pause());
    p.type("\x1b[1\n"); // Alt+[, then 1 Enter
    ASSERT_TRUE(p.wait_for("Display")) << "the line's second 3 was not the menu's";
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key's [ did not end the second pause";
    ASSERT_TRUE(p.wait_for(number_prompt)) << "the 1 typed after the key was not the menu's";
    p.type("5\n");
    ASSERT_TRUE(p.wait_for_pause());
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.choose_exit(), exited(1));
    EXPECT_EQ(p.typed_ahead(), "");
}

// Standard input a pipe: a code kept past a key that begins another (ESC, a
// UTF-8 lead byte) waits no longer than it would have after its own key.
// When the next pause comes later than that, it is a key alone: it ends that
// pause at once, and what was typed meanwhile is not its rest.
struct kept_case {
    const char *name;
    std::string typed; // a key, then the code read past it
    int key_codes;     // pauses that the key ends
    std::string later; // what would be the kept code's rest
    bool iutf8;
};

NAMED_ROWS(kept_case);

class kept_past_a_key : public testing::TestWithParam<kept_case> {};

TEST_P(kept_past_a_key, is_a_key_alone_at_a_later_pause) {
    const kept_case &c = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    options.piped = "3\n";
    options.iutf8 = c.iutf8;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type(c.typed);
    for (int code = 1; code < c.key_codes; ++code) {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "code " << code << " did not end a pause";
        p.feed("3\n");
        ASSERT_TRUE(p.wait_for(pause_prompt));
    }
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key's last code did not end its pause";
    usleep(500 * 1000); // ten times the wait for a key's rest
    p.type(c.later);
    usleep(50 * 1000);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the kept code did not end the pause";
    p.feed("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_EQ(p.typed_ahead(), c.later) << "taken as the rest of the kept code";
}

INSTANTIATE_TEST_SUITE_P(codes, kept_past_a_key,
                         testing::Values(kept_case{"esc", "\xc3\x1b", 1, "[A", false},
                                         kept_case{"esc_after_alt_esc", "\x1b\x1b\x1b", 2, "[A",
                                                   false},
                                         kept_case{"utf8_lead_byte", "\xe9\xc3", 1, "\xa9", true}),
                         row_name());

} // namespace
