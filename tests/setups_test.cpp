// The pause in the setups where a shell, a container or the system itself
// works against it: stops that never happen, continues it cannot see, a
// terminal whose output is stopped, the background, signals at the very
// moment the pause ends, and calls that fail.
#include "child.h"
#include "dialogue.h"
#include "pause_checks.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The same stops sent to a pause in the foreground of a shell's session,
// where they do stop the program: the modes are given back first, and a
// continue takes the pause up again.
class foreground_stop : public testing::TestWithParam<int> {};

TEST_P(foreground_stop, gives_the_terminal_back_and_the_continue_takes_up_the_pause) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    kill(p.pid(), GetParam());
    expect_stop_then_continue(p, GetParam());
    expect_pause_taken_up(p);
    p.type("k");
    expect_sane_to_the_end(p);
}

INSTANTIATE_TEST_SUITE_P(stops, foreground_stop, testing::Values(SIGTTIN, SIGTTOU), signal_name);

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

// A key ends such a pause at once: its prompt never reached the terminal, so
// it has no line to end there, and nothing waits for Ctrl-Q.
TEST(output_stopped_then_a_key, ends_the_pause_with_no_line_end_to_wait_for) {
    scratch_file out;
    pty_options options;
    options.stdout_file = out.path();
    pty_run p(options);
    p.type("\x13");
    p.type("3\n");
    ASSERT_TRUE(p.wait_raw(true));
    p.type("k");
    ASSERT_TRUE(p.wait_raw(false));
    EXPECT_EQ(p.choose_exit(), exited(1)) << "held until the output goes on";
    p.type("\x11");
    // Only the echo of what was typed at the menu comes now.
    EXPECT_EQ(p.settle(200).find(pause_prompt), std::string::npos);
}

// 4. Started in the background where it may not stop for its read (SIGTTIN
// ignored or blocked): that pause cannot wait, but the terminal stays the
// program's, and once in the foreground the next pause waits.
struct background_case {
    const char *name;
    int ignored;
    int blocked;
};

NAMED_ROWS(background_case);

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
                         row_name());

// 4b. The foreground taken from the pause without a stop (ksh taking the
// terminal back when the last member of `slot_queue | head` ends): at the
// next key the pause gives the terminal its modes back and does as in the
// background: its read stops it by SIGTTIN, or, where that may not stop it,
// the pause ends. It never spins.

// The reads and sleeps on the terminal among the trace's lines from `from` on.
long waits_since(const std::vector<std::string> &calls, std::size_t from) {
    return std::count_if(calls.begin() + static_cast<long>(from), calls.end(),
                         [](const std::string &c) {
                             return c.starts_with("read@tty ") || c.starts_with("ppoll@tty ") ||
                                    c.starts_with("pselect@tty ");
                         });
}

class foreground_taken : public testing::TestWithParam<background_case> {};

TEST_P(foreground_taken, without_a_stop_the_modes_go_back_and_the_pause_never_spins) {
    const background_case &c = GetParam();
    pty_options options;
    options.ignored_signal = c.ignored;
    options.blocked_signal = c.blocked;
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    // Where the fixture loads, its trace counts the pause's calls.
    const bool counted = pty_run::fixture_available();
    if (counted)
        options.fixture = {"TRACE=1"};
    pty_run p(options);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for_pause());
    const std::size_t before = counted ? p.calls().size() : 0;
    p.shell_takes_terminal();
    p.type("k");
    long used = -1;
    if (!c.ignored && !c.blocked) {
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << "not stopped: " << status;
        EXPECT_EQ(WSTOPSIG(status), SIGTTIN);
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        if (counted)
            used = waits_since(p.calls(), before);
        // In the foreground again, the pause reads the key typed meanwhile.
        p.shell_fg();
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key was lost";
    } else {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "the pause did not end";
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        p.settle(300); // the menu waits on standard input
        if (counted)
            used = waits_since(p.calls(), before);
    }
    // A few reads and sleeps since the foreground was taken: a wait that
    // spins makes them without end, however busy the machine is.
    if (counted) {
        EXPECT_LT(used, 10) << testing::PrintToString(p.calls());
    }
    p.feed("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(ttin, foreground_taken,
                         testing::Values(background_case{"default", 0, 0},
                                         background_case{"ignored", SIGTTIN, 0},
                                         background_case{"blocked", 0, SIGTTIN}),
                         row_name());

// 5. Stopped in the pause, or right after its key, and sent on in the
// background (bg) with TOSTOP set: nothing is written to the terminal from
// there, neither the prompt that the pause still had to show (the output
// stopped by Ctrl-S until after bg) nor the end of the prompt's line.
enum class stopped_by { ctrl_z, a_stop_right_after_the_key, sigstop_with_the_output_stopped };

struct background_stop_case {
    const char *name;
    stopped_by stop;
};

NAMED_ROWS(background_stop_case);

class background_after_a_stop : public testing::TestWithParam<background_stop_case> {};

TEST_P(background_after_a_stop, writes_nothing_to_the_terminal) {
    const stopped_by stop = GetParam().stop;
    scratch_file out;
    pty_options options;
    options.tostop = true;
    options.ignored_signal = SIGTTIN;
    options.stdout_file = out.path();
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    if (stop == stopped_by::a_stop_right_after_the_key)
        options.fixture = {signal_at("read@tty", 1, SIGTSTP)};
    pty_run p(options);
    const bool output_stopped = stop == stopped_by::sigstop_with_the_output_stopped;
    if (output_stopped) {
        p.type("\x13");
        ASSERT_TRUE(p.wait_output_stopped(true));
    }
    p.feed("3\n");
    if (!output_stopped) {
        ASSERT_TRUE(p.wait_for(pause_prompt));
    }
    ASSERT_TRUE(p.wait_raw(true));
    if (stop == stopped_by::ctrl_z)
        p.type("\x1a");
    else if (stop == stopped_by::a_stop_right_after_the_key)
        p.type("k");
    else
        p.kill_program(SIGSTOP);
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    p.shell_bg();
    if (output_stopped) {
        p.type("\x11");
        ASSERT_TRUE(p.wait_output_stopped(false));
    }
    EXPECT_EQ(p.settle(300), "") << "written from the background";
    if (output_stopped)
        return; // a pause taken to the background without a stop of its own: not this test's
    EXPECT_EQ(p.next_status(200), -1) << "the program stopped or ended";
    p.feed("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_EQ(p.settle(100), "");
}

INSTANTIATE_TEST_SUITE_P(
    bg, background_after_a_stop,
    testing::Values(background_stop_case{"ctrl_z_in_the_pause", stopped_by::ctrl_z},
                    background_stop_case{"a_stop_right_after_the_key",
                                         stopped_by::a_stop_right_after_the_key},
                    background_stop_case{"sigstop_with_the_output_stopped",
                                         stopped_by::sigstop_with_the_output_stopped}),
    row_name());

// 6. A signal that comes after the key was read, while the pause ends: it
// meets the program outside the pause, which neither takes the terminal up
// again nor shows its prompt again.
class after_the_key : public testing::TestWithParam<int> {};

TEST_P(after_the_key, a_signal_finds_the_pause_over) {
    const int sig = GetParam();
    pty_options options = piped_stdin("3\n6\n");
    options.fixture = {signal_at("read@tty", 1, sig)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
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

// A stop between a key's first code and the rest of it: after fg the pause
// takes up that key, and does not show its prompt again for it.
TEST(stop_in_a_key, takes_the_key_up_without_the_prompt_again) {
    SKIP_UNLESS_FIXTURE_LOADS();
    scratch_file out;
    pty_options options = piped_stdin("3\n6\n");
    options.stdout_file = out.path();
    options.fixture = {signal_at("read@tty", 1, SIGTSTP)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type("\x1b");
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    p.shell_fg();
    EXPECT_EQ(p.next_status(), exited(1)) << "the key begun did not end the pause";
    p.settle(100);
    EXPECT_EQ(p.screen(), " " + pause_prompt + "\r\n");
}

// A read that fails with EIO (its group moved to the background), then a stop
// and fg before the pause looks at the foreground: the terminal is still
// there, and this pause and the next take a key each.
TEST(eio_then_a_stop, is_no_hang_up) {
    SKIP_UNLESS_FIXTURE_LOADS();
    pty_options options = piped_stdin("3\n3\n6\n");
    options.fixture = {fail_at("read@tty", 1, EIO), signal_at("read@tty", 1, SIGSTOP)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type("k");
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    p.shell_fg();
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key did not end the pause";
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true)) << "the next pause has no terminal";
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
}

// 8. One call of a pause that fails, then a second pause. Where the pause
// cannot have its modes it returns at once, as without a terminal, and the
// next pause tries again; an interrupted call is made again, and the pause
// waits. A read that fails with EIO in the foreground twice is a hang-up:
// the pause gives the modes back, and no later pause waits.
struct failure_case {
    const char *name;
    std::vector<std::string> fixture;
    bool waits;       // the first pause
    bool later_waits; // the second
};

NAMED_ROWS(failure_case);

class failing_call : public testing::TestWithParam<failure_case> {};

TEST_P(failing_call, ends_the_pause_at_once_or_is_made_again) {
    const failure_case &c = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    options.fixture = c.fixture;
    pty_run p(options);
    termios before = p.modes();
    p.feed("3\n3\n6\n");
    for (bool waits : {c.waits, c.later_waits}) {
        ASSERT_TRUE(p.wait_for(pause_prompt)) << "an earlier pause waited";
        if (!waits)
            continue; // one that waited after all holds the run up: seen at its end
        ASSERT_TRUE(p.wait_raw(true)) << "not in the pause's modes";
        EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
        p.type("k");
    }
    EXPECT_EQ(p.next_status(), exited(1)) << "a pause waited";
    EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(
    calls, failing_call,
    testing::Values(
        failure_case{
            "terminal_lost_by_the_session", {fail_at("tcgetpgrp", 1, ENOTTY)}, false, true},
        failure_case{"modes_not_readable", {fail_at("tcgetattr", 1, EIO)}, false, true},
        failure_case{"modes_not_settable", {fail_at("tcsetattr+raw", 1, EIO)}, false, true},
        failure_case{"open_interrupted", {fail_at("open", 1, EINTR)}, true, true},
        failure_case{"switch_interrupted", {fail_at("tcsetattr+raw", 1, EINTR)}, true, true},
        failure_case{"wait_interrupted", {fail_at(sleep_call(), 1, EINTR)}, true, true},
        failure_case{"read_interrupted", {fail_at("read@tty", 1, EINTR)}, true, true},
        failure_case{"wait_short_of_resources", {fail_at(sleep_call(), 1, EAGAIN)}, true, true},
        // A read that fails with EIO in the foreground is a hang-up only if
        // the terminal fails it again; the hang-up takes what was typed with it.
        failure_case{
            "read_failing_once_in_the_foreground", {fail_at("read@tty", 1, EIO)}, true, true},
        failure_case{"read_hung_up_in_the_foreground",
                     {take_input_at("read@tty", 1), fail_at("read@tty", 1, EIO),
                      fail_at("read@tty", 2, EIO)},
                     true,
                     false}),
    row_name());

// A restore that fails stays due: tried again at the next pause, and at the
// latest at the exit, be it the exit chosen or one for a write that failed;
// the modes saved at first stay the ones to give back. A stop whose restore
// failed still stops, and its continue still takes the pause up again.
enum class after_restore { exit, another_pause, failing_write, ctrl_z };

struct restore_case {
    const char *name;
    after_restore then;
};

NAMED_ROWS(restore_case);

class failing_restore : public testing::TestWithParam<restore_case> {};

TEST_P(failing_restore, is_tried_again_until_it_succeeds) {
    const after_restore then = GetParam().then;
    scratch_file out;
    pty_options options;
    options.fixture = {fail_at("tcsetattr-raw", 1, EIO)};
    if (then == after_restore::failing_write) {
        // Standard output may hold the dialogue up to the first pause: the
        // menu after it fails.
        options.stdin_is_tty = false;
        options.piped = "3\n6\n";
        options.stdout_file = out.path();
        options.file_size_limit = menu_text.size() + empty_display.size() + continue_prompt.size();
    }
    pty_run p(options);
    if (then == after_restore::failing_write) {
        ASSERT_TRUE(p.wait_for_pause());
        p.type("k");
        EXPECT_EQ(p.next_status(), exited(2));
        EXPECT_TRUE(canonical_with_echo(p.modes())) << "the pause's modes were left";
        return;
    }
    ASSERT_TRUE(p.enter_pause());
    if (then == after_restore::ctrl_z) {
        p.type("\x1a");
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        EXPECT_TRUE(p.wait_raw(true, 0)) << "the restore did not fail";
        p.shell_fg();
        expect_pause_taken_up(p);
        p.type("k");
        expect_sane_to_the_end(p);
        return;
    }
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_TRUE(p.wait_raw(true)) << "the restore did not fail";
    if (then == after_restore::another_pause) {
        ASSERT_TRUE(p.pause_from_menu());
        p.type("k");
        ASSERT_TRUE(p.wait_for(menu_prompt));
        EXPECT_TRUE(canonical_with_echo(p.modes())) << "stale modes given back";
    }
    EXPECT_EQ(p.choose_exit(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    then, failing_restore,
    testing::Values(restore_case{"at_the_exit", after_restore::exit},
                    restore_case{"at_another_pause", after_restore::another_pause},
                    restore_case{"at_the_exit_for_a_failed_write", after_restore::failing_write},
                    restore_case{"after_a_stop", after_restore::ctrl_z}),
    row_name());

// 9. Another reader of the terminal takes the key after the wait said it was
// there. The pause reads with VMIN 1 and no timer, whatever the terminal had
// before, so its read does not return 0 as if the terminal had hung up: it
// waits on, in its modes. And its terminal is non-blocking, so that read
// does not block with the signals blocked: SIGINT still ends it at once.
class key_taken_by_another_reader : public testing::TestWithParam<bool> {};

TEST_P(key_taken_by_another_reader, leaves_the_pause_waiting) {
    SKIP_UNLESS_FIXTURE_LOADS();
    const bool then_sigint = GetParam();
    pty_options options;
    options.stdin_is_tty = false;
    options.keep_stdin_open = true;
    options.fixture = {"TRACE=1", take_input_at("read@tty", 1)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    // Line mode, whose reads need no VMIN nor VTIME: these are left as a
    // program that reads without waiting would have them.
    termios theirs = p.modes();
    theirs.c_cc[VMIN] = 0;
    theirs.c_cc[VTIME] = 7;
    p.stty(theirs);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for_pause());
    EXPECT_EQ(p.modes().c_cc[VMIN], 1);
    EXPECT_EQ(p.modes().c_cc[VTIME], 0);
    p.type("k");
    auto seen = [&](const std::string &prefix) {
        const std::vector<std::string> &calls = p.calls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string &c) { return c.starts_with(prefix); });
    };
    bool taken = false, read = false;
    for (int tries = 0; tries < 50 && !read; ++tries) {
        taken = taken || seen("taken 1");
        read = taken && seen("read@tty ");
    }
    ASSERT_TRUE(taken) << testing::PrintToString(p.calls());
    if (then_sigint) {
        p.kill_program(SIGINT);
        int status = p.next_status(1000);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the signal was held off: " << status;
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        EXPECT_TRUE(same_line_modes(p.modes(), theirs));
        return;
    }
    EXPECT_TRUE(read) << "the read of the terminal blocked";
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "the pause gave up";
    EXPECT_TRUE(p.wait_raw(true, 0)) << "the pause gave up its modes";
    p.feed("6\n");
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(same_line_modes(p.modes(), theirs));
}

INSTANTIATE_TEST_SUITE_P(then, key_taken_by_another_reader, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "and_sigint" : "and_another_key");
                         });

} // namespace
