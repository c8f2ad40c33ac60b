// The codes that a pause keeps for the pauses after it: the rest of a key's
// codes, and a code read past the key only to learn that the key had ended.
// Such a code is the start of the next key: when it is a whole key, the next
// pause ends on it at once, without reading the terminal; and a pause that
// ends without a key leaves nothing behind that would end a later one.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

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

void PrintTo(const read_past_case &c, std::ostream *os) {
    *os << c.name;
}

class read_past_a_key : public testing::TestWithParam<read_past_case> {};

TEST_P(read_past_a_key, the_code_read_past_a_key_begins_the_next_one) {
    const read_past_case &c = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = repeat("3\n", c.pauses) + "6\n";
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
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
        read_past_case{"a_latin1_letter_then_an_arrow_key", "\xe9\x1b[A3\n", 4, "3\n"}),
    [](const testing::TestParamInfo<read_past_case> &i) { return std::string(i.param.name); });

// A pause that ends without a key while the terminal stays open: the call
// fixture makes one call of the second pause fail. The first pause's key is
// used up by then, so the third pause must wait for a key of its own.
struct no_key_case {
    const char *name;
    std::vector<std::string> fixture;
};

void PrintTo(const no_key_case &c, std::ostream *os) {
    *os << c.name;
}

class after_a_pause_without_a_key : public testing::TestWithParam<no_key_case> {};

TEST_P(after_a_pause_without_a_key, the_next_pause_waits_for_a_key_of_its_own) {
    SKIP_UNLESS_FIXTURE_LOADS();
    const no_key_case &c = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = "3\n3\n3\n6\n";
    options.fixture = c.fixture;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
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
    [](const testing::TestParamInfo<no_key_case> &i) { return std::string(i.param.name); });

} // namespace
