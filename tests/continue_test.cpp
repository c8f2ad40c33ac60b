// The pause continued after a stop: in the background (bg), where its next
// read stops the job again until fg takes the pause up; and with its own
// modes still on the terminal, which stay the pause's, so that the modes
// given back at its end are the terminal's own from before the pause.
#include "child.h"
#include "dialogue.h"
#include "pause_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The next status is a stop by `sig`, with the terminal's own modes on it.
void expect_stopped_by(pty_run &p, int sig, const std::string &when) {
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << when << ": " << status;
    EXPECT_EQ(WSTOPSIG(status), sig) << when;
    EXPECT_TRUE(canonical_with_echo(p.modes())) << when;
}

TEST(continued_in_the_background, each_read_stops_it_again_until_fg_takes_up_the_pause) {
    // Standard input a pipe that holds the exit: a pause that ended in the
    // background would let the program run to it.
    pty_options options = piped_stdin("3\n6\n");
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type("\x1a");
    ASSERT_NO_FATAL_FAILURE(expect_stopped_by(p, SIGTSTP, "Ctrl-Z"));
    for (int bg = 1; bg <= 2; ++bg) {
        p.shell_bg();
        ASSERT_NO_FATAL_FAILURE(expect_stopped_by(p, SIGTTIN, "bg " + std::to_string(bg)));
        EXPECT_EQ(p.settle(100), "") << "written from the background";
    }
    p.shell_fg();
    ASSERT_NO_FATAL_FAILURE(expect_pause_taken_up(p));
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

TEST(continued_with_its_modes_on_the_terminal, the_pause_goes_on_and_gives_back_the_terminals_own) {
    // A stop that the pause cannot catch leaves its modes on the terminal; the
    // shell puts its own, and at fg the modes that the job had when it
    // stopped, as some shells do. The pause finds its own modes: it just
    // waits on.
    pty_run p;
    const termios before = p.modes();
    ASSERT_TRUE(p.enter_pause());
    const termios in_pause = p.modes();
    p.kill_program(SIGSTOP);
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(same_line_modes(p.modes(), in_pause));
    p.shell_sets_sane_modes();
    ASSERT_TRUE(p.wait_raw(false));
    p.stty(in_pause);
    p.shell_fg();
    EXPECT_EQ(p.settle(200), "") << "the pause showed its prompt again, or ended";
    EXPECT_TRUE(p.wait_raw(true, 0));
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_TRUE(canonical_with_echo(p.modes())) << "the pause's modes were given back";
    EXPECT_TRUE(same_line_modes(p.modes(), before));
    EXPECT_EQ(p.choose_exit(), exited(1));
}

// The pause takes the terminal up again after a continue whenever it cannot
// tell that it still holds it: here the call fixture sends SIGCONT into the
// first wait and fails the reads of the modes that follow it, so that the
// pause reads them afresh and finds its own there. They are not the
// terminal's own: the modes given back at the end are those from before.
struct continue_run {
    std::vector<std::string> calls;
    bool given_back = false; // the terminal's modes after the pause are those from before it
};

std::vector<std::string> continue_in_the_first_wait() {
    return {signal_at("ppoll@tty", 1, SIGCONT, true), signal_at("pselect@tty", 1, SIGCONT, true)};
}

continue_run run_with(const std::vector<std::string> &failures) {
    pty_options options;
    options.fixture = continue_in_the_first_wait();
    options.fixture.push_back("TRACE=1");
    options.fixture.insert(options.fixture.end(), failures.begin(), failures.end());
    pty_run p(options);
    const termios before = p.modes();
    continue_run r;
    if (!p.enter_pause())
        return r;
    // The key comes once the continue has interrupted the wait.
    bool interrupted = false;
    for (int tries = 0; tries < 100 && !interrupted; ++tries) {
        const std::vector<std::string> &calls = p.calls(10);
        interrupted = std::any_of(calls.begin(), calls.end(), [](const std::string &c) {
            return c.starts_with("ppoll@tty -1 " + std::to_string(EINTR) + " ") ||
                   c.starts_with("pselect@tty -1 " + std::to_string(EINTR) + " ");
        });
    }
    EXPECT_TRUE(interrupted) << "the continue did not come in the wait";
    EXPECT_TRUE(p.wait_raw(true));
    p.type("k");
    if (!p.wait_for(menu_prompt))
        return r;
    r.calls = p.calls();
    r.given_back = canonical_with_echo(p.modes()) && same_line_modes(p.modes(), before);
    EXPECT_EQ(p.choose_exit(), exited(1));
    return r;
}

// The trace's lines after the fixture's SIGCONT.
std::vector<std::string> after_the_continue(const std::vector<std::string> &calls) {
    const std::string sigcont = "signal " + std::to_string(SIGCONT);
    std::vector<std::string> after;
    bool seen = false;
    for (const std::string &call : calls) {
        if (seen)
            after.push_back(call);
        seen = seen || call == sigcont;
    }
    return after;
}

TEST(continued_with_its_modes_on_the_terminal, read_afresh_they_stay_the_pauses) {
    SKIP_UNLESS_FIXTURE_LOADS();
    // First without failures: which reads of the modes follow the continue.
    continue_run plain = run_with({});
    ASSERT_FALSE(plain.calls.empty());
    EXPECT_TRUE(plain.given_back);
    std::vector<std::size_t> reads; // their numbers among the terminal's tcgetattr
    std::size_t n = 0;
    bool after = false;
    const std::string sigcont = "signal " + std::to_string(SIGCONT);
    for (const std::string &call : plain.calls) {
        if (call.starts_with("tcgetattr@tty "))
            ++n;
        if (after && call.starts_with("tcgetattr@tty "))
            reads.push_back(n);
        if (call.starts_with("ppoll@tty ") || call.starts_with("pselect@tty "))
            if (after && !reads.empty())
                break; // the wait goes on
        after = after || call == sigcont;
    }
    ASSERT_FALSE(reads.empty()) << testing::PrintToString(plain.calls);

    // Then with each of those reads failing: the pause reads the modes once
    // more, and sets them again.
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < reads.size(); ++i)
        failures.push_back(fail_at("tcgetattr@tty", static_cast<int>(reads[i]), EIO));
    continue_run failed = run_with(failures);
    ASSERT_FALSE(failed.calls.empty());
    std::vector<std::string> rest = after_the_continue(failed.calls);
    EXPECT_TRUE(
        std::any_of(rest.begin(), rest.end(),
                    [](const std::string &c) { return c.starts_with("tcsetattr@tty+raw 0 "); }))
        << "the pause did not set its modes again: " << testing::PrintToString(rest);
    EXPECT_TRUE(failed.given_back) << "the pause's own modes were given back as the terminal's";
}

} // namespace
