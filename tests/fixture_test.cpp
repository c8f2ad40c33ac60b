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
        if (!pty_run::fixture_available())
            GTEST_SKIP() << "the loader here cannot preload the call fixture";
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
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

} // namespace
