// The pause under a real terminal: it reads the keyboard, not standard input.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

const std::string number_prompt = "please inter number: ";

TEST(pause, every_prompt_is_on_the_screen_while_the_program_waits) {
    pty_run p;
    termios before = p.modes();
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("1\n");
    ASSERT_TRUE(p.wait_for(number_prompt));
    p.type("5\n");
    ASSERT_TRUE(p.wait_for("5  <--- Front  <--- Rear"));
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200), "") << "the pause went on without a key";

    p.type("x");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    termios after = p.modes();
    EXPECT_TRUE(canonical_with_echo(after));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::string(after.c_cc, after.c_cc + NCCS),
              std::string(before.c_cc, before.c_cc + NCCS));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, waits_for_a_key_when_standard_input_is_a_pipe) {
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = "3\n6\n";
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200), "");
    EXPECT_EQ(p.next_status(0), -1) << "ended without a key";
    p.type(" ");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, key_is_not_echoed_nor_read_as_input) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("7");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    std::string screen = p.screen();
    std::string after_pause = screen.substr(screen.rfind(pause_prompt) + pause_prompt.size());
    EXPECT_EQ(after_pause.find('7'), std::string::npos) << after_pause;
    // Had the 7 reached standard input, this would be 76 and run nothing.
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, each_code_of_an_arrow_key_ends_one_pause) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("\x1b[A");
    // The next two pauses end at once; a code that reached standard input
    // would spoil the choice 3 and its display.
    for (int pause = 2; pause <= 4; ++pause) {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << pause;
        p.type("3\n");
        ASSERT_TRUE(p.wait_for("Display")) << pause;
        ASSERT_TRUE(p.wait_for(pause_prompt)) << pause;
    }
    // The fourth waits again.
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200), "");
    p.type("q");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

} // namespace
