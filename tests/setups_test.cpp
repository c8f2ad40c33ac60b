// The pause in the setups where a shell, a container or the system itself
// works against it: stops that never happen, continues it cannot see, a
// terminal whose output is stopped, the background, signals at the very
// moment the pause ends, and calls that fail.
#include "child.h"
#include "console/posix/posix.h"
#include "dialogue.h"
#include "pause_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string name_of(int sig) {
    switch (sig) {
    case SIGTSTP:
        return "TSTP";
    case SIGTTIN:
        return "TTIN";
    case SIGTTOU:
        return "TTOU";
    case SIGTERM:
        return "TERM";
    case SIGINT:
        return "INT";
    case SIGHUP:
        return "HUP";
    case SIGCONT:
        return "CONT";
    }
    return std::to_string(sig);
}

std::string signal_name(const testing::TestParamInfo<int> &i) {
    return name_of(i.param);
}

std::size_t count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// 1. The first process of its session (ssh -t, tmux, script): its process
// group is orphaned, and the system discards the stops.
class orphaned_stop : public testing::TestWithParam<int> {};

TEST_P(orphaned_stop, that_never_happens_leaves_the_pause_waiting_in_its_modes) {
    pty_options options;
    options.session_leader = true;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    if (GetParam() == SIGTSTP)
        p.type("\x1a");
    else
        kill(p.pid(), GetParam());
    EXPECT_EQ(p.next_status(300), -1) << "stopped after all";
    // Not stopped, so the prompt is not shown again.
    EXPECT_EQ(p.settle(100), "");
    expect_one_key_ends_it(p);
}

INSTANTIATE_TEST_SUITE_P(stops, orphaned_stop, testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         signal_name);

// As PID 1 of a PID namespace (docker run -it), where the system drops
// every signal at its default action.
TEST(pid_1, a_fatal_signal_in_the_pause_ends_it_with_the_shells_status_for_it) {
    if (!pty_run::pid_namespaces_work())
        GTEST_SKIP() << "this machine does not allow a new PID namespace";
    for (int sig : {SIGTERM, SIGHUP}) {
        pty_options options;
        options.session_leader = true;
        options.pid_namespace = true;
        pty_run p(options);
        ASSERT_TRUE(p.enter_pause()) << sig;
        kill(p.pid(), sig);
        EXPECT_EQ(p.next_status(), exited(128 + sig)) << sig;
        EXPECT_TRUE(canonical_with_echo(p.modes())) << sig;
    }
}

TEST(pid_1, a_stop_in_the_pause_leaves_it_waiting) {
    if (!pty_run::pid_namespaces_work())
        GTEST_SKIP() << "this machine does not allow a new PID namespace";
    pty_options options;
    options.session_leader = true;
    options.pid_namespace = true;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    p.type("\x1a");
    EXPECT_EQ(p.next_status(300), -1);
    expect_one_key_ends_it(p);
}

// 2. Started with SIGCONT blocked: continue_at_start in signal_test.cpp.

// 3. The terminal's output stopped (Ctrl-S) while the pause would show its
// prompt there: signals still end or stop the program at once.
class output_stopped : public testing::TestWithParam<int> {};

TEST_P(output_stopped, holds_off_no_signal) {
    const int sig = GetParam();
    scratch_file out;
    pty_options options;
    options.stdout_file = out.path();
    pty_run p(options);
    p.type("\x13"); // Ctrl-S: the terminal shows nothing more
    p.type("3\n");
    ASSERT_TRUE(p.wait_raw(true));
    usleep(100000); // the pause is at its prompt
    kill(p.pid(), sig);
    int status = p.next_status(1000);
    if (sig == SIGTSTP) {
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        kill(p.pid(), SIGKILL);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "held off while the output is stopped: " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(canonical_with_echo(p.modes()));
    }
    p.type("\x11"); // Ctrl-Q
}

INSTANTIATE_TEST_SUITE_P(signals, output_stopped, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGTSTP),
                         signal_name);

// 4. Started in the background where it may not stop for its read (SIGTTIN
// ignored or blocked): that pause cannot wait, but the terminal stays the
// program's, and once in the foreground the next pause waits.
struct background_case {
    const char *name;
    int ignored;
    int blocked;
};

void PrintTo(const background_case &c, std::ostream *os) {
    *os << c.name;
}

class background_at_start : public testing::TestWithParam<background_case> {};

TEST_P(background_at_start, then_fg_the_next_pause_waits) {
    pty_options options;
    options.background = true;
    options.ignored_signal = GetParam().ignored;
    options.blocked_signal = GetParam().blocked;
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    pty_run p(options);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt)); // the dialogue's, as standard output is the terminal
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the background pause waited";
    p.shell_fg();
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt));
    p.feed("6\n");
    expect_one_key_ends_it(p);
}

INSTANTIATE_TEST_SUITE_P(ttin, background_at_start,
                         testing::Values(background_case{"ignored", SIGTTIN, 0},
                                         background_case{"blocked", 0, SIGTTIN}),
                         [](const testing::TestParamInfo<background_case> &i) {
                             return std::string(i.param.name);
                         });

// 4b. The foreground taken from the pause without a stop (ksh taking the
// terminal back when the last member of `slot_queue | head` ends): at the
// next key the pause gives the terminal its modes back and does as in the
// background: its read stops it by SIGTTIN, or, where that may not stop it,
// the pause ends. It never spins.

// The CPU time that the program has used, in clock ticks; -1 where the
// system has no /proc/<pid>/stat.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t at = text.rfind(')'); // the name may hold spaces
    if (at == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(at + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) { // state is field 3
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return user + system;
}

class foreground_taken : public testing::TestWithParam<background_case> {};

TEST_P(foreground_taken, without_a_stop_the_modes_go_back_and_the_pause_never_spins) {
    const background_case &c = GetParam();
    pty_options options;
    options.ignored_signal = c.ignored;
    options.blocked_signal = c.blocked;
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    pty_run p(options);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    const long before = cpu_ticks(p.pid());
    p.shell_takes_terminal();
    p.type("k");
    long used = -1;
    if (!c.ignored && !c.blocked) {
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << "not stopped: " << status;
        EXPECT_EQ(WSTOPSIG(status), SIGTTIN);
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        used = cpu_ticks(p.pid()) - before;
        // In the foreground again, the pause reads the key typed meanwhile.
        p.shell_fg();
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key was lost";
    } else {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "the pause did not end";
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        p.settle(300); // the menu waits on standard input
        used = cpu_ticks(p.pid()) - before;
    }
    if (before >= 0) {
        EXPECT_LT(used, 20) << "CPU ticks used since the foreground was taken";
    }
    p.feed("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(ttin, foreground_taken,
                         testing::Values(background_case{"default", 0, 0},
                                         background_case{"ignored", SIGTTIN, 0},
                                         background_case{"blocked", 0, SIGTTIN}),
                         [](const testing::TestParamInfo<background_case> &i) {
                             return std::string(i.param.name);
                         });

// 5. Stopped in the pause and sent on in the background (bg) with TOSTOP
// set: nothing is written to the terminal from there.
TEST(background_after_a_stop, writes_nothing_to_the_terminal) {
    scratch_file out;
    pty_options options;
    options.tostop = true;
    options.ignored_signal = SIGTTIN;
    options.stdout_file = out.path();
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    pty_run p(options);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    p.type("\x1a");
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    p.shell_bg();
    EXPECT_EQ(p.settle(300), "") << "written from the background";
    EXPECT_EQ(p.next_status(200), -1) << "the program stopped or ended";
    p.feed("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_EQ(p.settle(100), "");
}

// 6. A signal that comes after the key was read, while the pause ends: it
// meets the program outside the pause, which neither takes the terminal up
// again nor shows its prompt again.
class after_the_key : public testing::TestWithParam<int> {};

TEST_P(after_the_key, a_signal_finds_the_pause_over) {
    const int sig = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = "3\n6\n";
    options.fixture = {signal_at("read@tty", 1, sig)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    p.type("k");
    int status = p.next_status();
    if (sig == SIGTSTP) {
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        kill(p.pid(), SIGCONT);
        status = p.next_status();
    }
    EXPECT_EQ(status, exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    p.settle(200);
    EXPECT_EQ(count(p.screen(), pause_prompt), 1u) << "the prompt was shown again";
}

INSTANTIATE_TEST_SUITE_P(signals, after_the_key, testing::Values(SIGCONT, SIGTSTP), signal_name);

// 7. Two continues after one stop (the shell's and the one sudo relays):
// the prompt is shown again once.
TEST(two_continues, show_the_prompt_again_once) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("\x1a");
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    p.shell_fg();
    ASSERT_TRUE(p.wait_raw(true));
    kill(p.pid(), SIGCONT);
    std::string after = p.settle(300);
    EXPECT_EQ(count(after, pause_prompt), 1u) << after;
    expect_one_key_ends_it(p);
}

// 8. One call of a pause that fails. Where the pause cannot have its modes
// it returns at once, as without a terminal; an interrupted call is made
// again, and the pause waits.
struct failure_case {
    const char *name;
    std::string fixture;
    bool waits;
};

void PrintTo(const failure_case &c, std::ostream *os) {
    *os << c.name;
}

// The call the pause sleeps in: ppoll, or pselect where it takes low
// descriptors only.
std::string sleep_call() {
    return can_sleep_on(FD_SETSIZE) ? "ppoll" : "pselect";
}

class failing_call : public testing::TestWithParam<failure_case> {};

TEST_P(failing_call, ends_the_pause_at_once_or_is_made_again) {
    const failure_case &c = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = "3\n6\n";
    options.fixture = {c.fixture};
    pty_run p(options);
    termios before = p.modes();
    if (c.waits) {
        ASSERT_TRUE(p.wait_for(pause_prompt));
        expect_one_key_ends_it(p);
    } else {
        EXPECT_EQ(p.next_status(), exited(1)) << "the pause waited";
        EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
    }
}

INSTANTIATE_TEST_SUITE_P(
    calls, failing_call,
    testing::Values(failure_case{"terminal_lost_by_the_session", fail_at("tcgetpgrp", 1, ENOTTY),
                                 false},
                    failure_case{"modes_not_readable", fail_at("tcgetattr", 1, EIO), false},
                    failure_case{"modes_not_settable", fail_at("tcsetattr+raw", 1, EIO), false},
                    failure_case{"open_interrupted", fail_at("open", 1, EINTR), true},
                    failure_case{"switch_interrupted", fail_at("tcsetattr+raw", 1, EINTR), true},
                    failure_case{"wait_interrupted", fail_at(sleep_call(), 1, EINTR), true},
                    failure_case{"read_interrupted", fail_at("read@tty", 1, EINTR), true}),
    [](const testing::TestParamInfo<failure_case> &i) { return std::string(i.param.name); });

// A restore that fails stays due: tried again at the next pause, and at the
// latest at the exit; the modes saved at first stay the ones to give back.
TEST(failing_restore, is_tried_again_until_it_succeeds) {
    for (bool another_pause : {false, true}) {
        pty_options options;
        options.fixture = {fail_at("tcsetattr-raw", 1, EIO)};
        pty_run p(options);
        ASSERT_TRUE(p.enter_pause()) << another_pause;
        p.type("k");
        ASSERT_TRUE(p.wait_for(menu_prompt)) << another_pause;
        EXPECT_TRUE(p.wait_raw(true)) << "the restore did not fail: " << another_pause;
        if (another_pause) {
            ASSERT_TRUE(p.pause_from_menu());
            p.type("k");
            ASSERT_TRUE(p.wait_for(menu_prompt));
            EXPECT_TRUE(canonical_with_echo(p.modes())) << "stale modes given back";
        }
        p.type("6\n");
        EXPECT_EQ(p.next_status(), exited(1)) << another_pause;
        EXPECT_TRUE(canonical_with_echo(p.modes())) << another_pause;
    }
}

} // namespace
