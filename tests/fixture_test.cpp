// The call fixture itself: it loads, it sees the pause's calls, and each of
// its settings does what the pause's tests rely on.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

class call_fixture : public testing::Test {
  protected:
    void SetUp() override {
        SKIP_UNLESS_FIXTURE_LOADS();
    }
};

bool has(const std::vector<std::string> &calls, const std::string &prefix) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string &c) { return c.starts_with(prefix); });
}

TEST_F(call_fixture, loads_and_traces_the_calls_of_a_pause) {
    pty_options options;
    options.fixture = {"TRACE=1"};
    pty_run p(options);
    ASSERT_TRUE(p.fixture_loaded());
    ASSERT_TRUE(p.enter_pause());
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    const std::vector<std::string> &calls = p.calls();
    EXPECT_TRUE(has(calls, "open@tty ")) << testing::PrintToString(calls);
    EXPECT_TRUE(has(calls, "tcsetattr@tty+raw 0 0")) << testing::PrintToString(calls);
    EXPECT_TRUE(has(calls, "tcsetattr@tty-raw 0 0")) << testing::PrintToString(calls);
    EXPECT_TRUE(has(calls, "read@tty 1 0")) << testing::PrintToString(calls);
    EXPECT_TRUE(has(calls, "sigaction ")) << testing::PrintToString(calls);
    // The wait, in whichever call it sleeps: also the fortified ppoll that
    // a build with fortify may call in ppoll's place.
    EXPECT_TRUE(has(calls, "ppoll@tty 1 0") || has(calls, "pselect@tty 1 0"))
        << testing::PrintToString(calls);
    EXPECT_EQ(p.choose_exit(), exited(1));
}

} // namespace

namespace {

TEST_F(call_fixture, fails_the_call_it_is_told_to) {
    // No terminal to be had: the pause does not wait.
    pty_options options;
    options.fixture = {"TRACE=1", fail_at("open@tty", 1, ENXIO)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the pause waited on a terminal it could not open";
    EXPECT_TRUE(has(p.calls(), "open@tty -1 " + std::to_string(ENXIO)))
        << testing::PrintToString(p.calls());
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST_F(call_fixture, shortens_the_transfer_it_is_told_to) {
    // The menu's second write (of 53 bytes) is cut to 26; the program writes
    // the rest, so the screen holds the whole menu.
    pty_options options;
    options.fixture = {"TRACE=1", short_at("write@tty", 2)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    const std::vector<std::string> &calls = p.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "write@tty 26 0");
    EXPECT_TRUE(calls[2].starts_with("write@tty 27 0")) << testing::PrintToString(calls);
    EXPECT_NE(p.screen().find("\r\n    -------------------* MENU  *-------------------\r\n1. Add"),
              std::string::npos);
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST_F(call_fixture, sends_a_signal_before_or_after_the_call_it_is_told_to) {
    for (bool before : {true, false}) {
        pty_options options;
        options.fixture = {"TRACE=1", signal_at("read@tty", 2, SIGTERM, before)};
        pty_run p(options);
        ASSERT_TRUE(p.wait_for(menu_prompt)) << before;
        p.type("3\n"); // the first read of the terminal, at the menu
        ASSERT_TRUE(p.wait_for(pause_prompt)) << before;
        p.type("k"); // the second, in the pause
        int status = p.next_status();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        std::vector<std::string> calls = p.calls();
        auto signal = std::find(calls.begin(), calls.end(), "signal " + std::to_string(SIGTERM));
        ASSERT_NE(signal, calls.end()) << testing::PrintToString(calls);
        auto reads = std::count_if(calls.begin(), signal,
                                   [](const std::string &c) { return c.starts_with("read@tty "); });
        EXPECT_EQ(reads, before ? 1 : 2) << testing::PrintToString(calls);
    }
}

} // namespace
