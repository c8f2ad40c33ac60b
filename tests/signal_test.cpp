// Signals, stops and continues during the pause must never leave the
// terminal without echo.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <vector>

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
                                         fatal_case{SIGTERM, ""}, fatal_case{SIGHUP, ""},
                                         fatal_case{SIGALRM, ""}, fatal_case{SIGUSR1, ""},
                                         fatal_case{SIGUSR2, ""}, fatal_case{SIGVTALRM, ""},
                                         fatal_case{SIGPROF, ""}, fatal_case{SIGXCPU, ""},
                                         fatal_case{SIGXFSZ, ""}, fatal_case{SIGPIPE, ""},
                                         fatal_case{SIGABRT, ""}, fatal_case{SIGSEGV, ""},
                                         fatal_case{SIGRTMIN, ""}, fatal_case{SIGRTMAX, ""}));

// Expects the program stopped by `sig` with the terminal's modes given back,
// then continues it.
void expect_stop_then_continue(pty_run &p, int sig) {
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), sig);
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    kill(p.pid(), SIGCONT);
}

// Back in the pause: its modes, its prompt shown again, no key taken yet.
void expect_pause_taken_up(pty_run &p) {
    ASSERT_TRUE(p.wait_for("\n " + pause_prompt)) << "the prompt is not shown again";
    ASSERT_TRUE(p.wait_raw(true)) << "not back in the pause";
    EXPECT_EQ(p.settle(200), "") << "the pause ended without a key";
}

void expect_sane_to_the_end(pty_run &p) {
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_FALSE(p.wait_raw(true, 200)) << "the pause's modes were left behind";
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

TEST(pause_stopped, each_ctrl_z_gives_the_terminal_back_and_each_continue_takes_up_the_wait) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    for (int stop = 1; stop <= 2; ++stop) {
        p.type("\x1a");
        expect_stop_then_continue(p, SIGTSTP);
        expect_pause_taken_up(p);
    }
    p.type("k");
    expect_sane_to_the_end(p);
}

// A stop that lands inside a switch of modes, made certain by the call
// fixture, which sends SIGTSTP right after chosen calls of tcsetattr.
struct window_case {
    const char *name;
    std::vector<int> into; // calls into the pause's modes that bring a stop
    std::vector<int> out;  // calls out of them that bring a stop
    int stops_waiting;     // stops before the pause waits
    int stops_after;       // stops after its key
};

void PrintTo(const window_case &c, std::ostream *os) {
    *os << c.name;
}

class stop_in_switch : public testing::TestWithParam<window_case> {};

TEST_P(stop_in_switch, leaves_the_terminal_sane) {
    if (!pty_run::fixture_available())
        GTEST_SKIP() << "the loader here cannot preload the call fixture";
    const window_case &c = GetParam();
    pty_options options;
    for (int n : c.into)
        options.fixture.push_back(signal_at("tcsetattr@tty+raw", n, SIGTSTP));
    for (int n : c.out)
        options.fixture.push_back(signal_at("tcsetattr@tty-raw", n, SIGTSTP));
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("3\n");
    for (int stop = 0; stop < c.stops_waiting; ++stop)
        expect_stop_then_continue(p, SIGTSTP);
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    p.type("k");
    for (int stop = 0; stop < c.stops_after; ++stop)
        expect_stop_then_continue(p, SIGTSTP);
    expect_sane_to_the_end(p);
}

INSTANTIATE_TEST_SUITE_P(
    windows, stop_in_switch,
    testing::Values(window_case{"into_the_pause", {1}, {}, 1, 0},
                    window_case{"into_it_again_on_continue", {1, 2}, {}, 2, 0},
                    window_case{"out_of_the_pause_after_the_key", {}, {1}, 0, 1},
                    window_case{"out_of_it_for_a_stop", {1}, {1}, 1, 0},
                    window_case{"out_of_it_after_a_stop_and_the_key", {1}, {2}, 1, 1}),
    [](const testing::TestParamInfo<window_case> &i) { return std::string(i.param.name); });

TEST(pause_stopped, a_stop_it_cannot_catch_then_fg_takes_up_the_pause) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    kill(p.pid(), SIGSTOP);
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    p.shell_sets_sane_modes();
    p.shell_fg();
    expect_pause_taken_up(p);
    p.type("k"); // one key, no Enter
    expect_sane_to_the_end(p);
}

// A job started in the background, with `ignored` ignored, its commands
// from a pipe.
pty_options background_job(int ignored, const char *commands) {
    pty_options options;
    options.background = true;
    options.ignored_signal = ignored;
    options.stdin_is_tty = false;
    options.piped = commands;
    return options;
}

TEST(pause_stopped, a_background_job_leaves_the_foregrounds_modes_alone) {
    // With SIGTTOU ignored the terminal would take any change of modes, so
    // the pause must not make one; it stops when it reads, as job control
    // has it, and takes the terminal once in the foreground.
    if (!pty_run::fixture_available())
        GTEST_SKIP() << "the loader here cannot preload the call fixture";
    pty_options options = background_job(SIGTTOU, "3\n6\n");
    options.fixture = {"MARK=1"}; // shows every change of modes on the screen
    pty_run p(options);
    termios before = p.modes();
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTTIN);
    ASSERT_TRUE(p.wait_for(pause_prompt)); // the dialogue's own
    EXPECT_EQ(p.screen().find("[into]"), std::string::npos) << "the modes were changed";
    termios after = p.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::string(after.c_cc, after.c_cc + NCCS),
              std::string(before.c_cc, before.c_cc + NCCS));

    p.shell_fg();
    expect_pause_taken_up(p);
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

TEST(pause_stopped, a_background_job_that_may_not_read_the_terminal_does_not_wait) {
    pty_run p(background_job(SIGTTIN, "3\n3\n6\n"));
    termios before = p.modes();
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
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
    // A pause handler left in place would have put the pause's modes back.
    EXPECT_FALSE(p.wait_raw(true, 200));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

} // namespace
