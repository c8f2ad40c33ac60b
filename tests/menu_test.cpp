#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

namespace {

TEST(menu, short_session_byte_for_byte) {
    piped_run r = run_piped("3\n4\nabc\n6\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, menu_text + empty_display + continue_prompt + // 3
                         menu_text + continue_prompt +             // 4
                         menu_text + continue_prompt +             // abc
                         menu_text);                               // 6
}

TEST(menu, exit_entry_ends_at_once_with_status_1) {
    for (const char *exit : {"6\n", "06\n", "0x6\n", "  +6 trailing text\n"}) {
        piped_run r = run_piped(exit);
        EXPECT_EQ(r.status, exited(1)) << exit;
        EXPECT_EQ(r.out, menu_text) << exit;
    }
}

TEST(menu, other_numbers_run_nothing) {
    // 010 is octal 8; 4 and 5 are not in the menu.
    piped_run r = run_piped("4\n5\n0\n-1\n7\n010\n2147483647\n6\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(commands_of(r.out), std::vector<std::string>(7, ""));
}

TEST(menu, text_without_a_number_runs_nothing_and_its_line_is_passed_over) {
    // "x 3" must not display: the whole line goes with the bad choice.
    piped_run r = run_piped("x 3\n-\n3\n6\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(commands_of(r.out), (std::vector<std::string>{"", "", empty_display}));
}

TEST(menu, end_of_input_ends_the_line_and_the_run) {
    struct {
        const char *input;
        std::string out;
    } cases[] = {
        {"", menu_text + "\n"},
        {"   \n\n", menu_text + "\n"},
        {"4\n", menu_text + continue_prompt + menu_text + "\n"},
        {"3", menu_text + empty_display + continue_prompt + menu_text + "\n"},
    };
    for (auto &c : cases) {
        piped_run r = run_piped(c.input);
        EXPECT_EQ(r.status, exited(1)) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
    }
}

} // namespace
