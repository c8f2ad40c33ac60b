// Signals during the pause must never leave the terminal without echo.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

struct fatal_case {
    int sig;
    const char *key; // typed at the terminal; empty: sent with kill
};

void PrintTo(const fatal_case &c, std::ostream *os) {
    *os << strsignal(c.sig);
}

class pause_killed : public testing::TestWithParam<fatal_case> {};

TEST_P(pause_killed, dies_of_the_signal_with_the_terminal_restored) {
    const fatal_case &c = GetParam();
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    if (*c.key)
        p.type(c.key);
    else
        kill(p.pid(), c.sig);
    int status = p.next_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(signals, pause_killed,
                         testing::Values(fatal_case{SIGINT, "\x03"}, fatal_case{SIGQUIT, "\x1c"},
                                         fatal_case{SIGTERM, ""}, fatal_case{SIGHUP, ""}));

TEST(pause_stopped, ctrl_z_restores_the_terminal_and_continue_resumes_the_wait) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("\x1a");
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    EXPECT_TRUE(canonical_with_echo(p.modes()));

    kill(p.pid(), SIGCONT);
    EXPECT_TRUE(WIFCONTINUED(p.next_status()));
    ASSERT_TRUE(p.wait_raw(true)) << "not back in the pause";
    EXPECT_EQ(p.settle(200), "") << "the pause ended without a key";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause_signals, a_signal_ignored_at_start_stays_ignored) {
    pty_options options;
    options.ignored_signal = SIGTERM;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.next_status(300), -1) << "the ignored signal ended the program";
    EXPECT_TRUE(p.wait_raw(true));
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause_signals, outside_the_pause_a_stop_leaves_the_terminal_alone) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("\x1a");
    ASSERT_TRUE(WIFSTOPPED(p.next_status()));
    kill(p.pid(), SIGCONT);
    EXPECT_TRUE(WIFCONTINUED(p.next_status()));
    // A pause handler left in place would have put the pause's modes back.
    EXPECT_FALSE(p.wait_raw(true, 200));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

} // namespace
