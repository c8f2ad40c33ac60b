// Signals, stops and continues during the pause must never leave the
// terminal without echo.
#include "child.h"
#include "dialogue.h"
#include "pause_checks.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <vector>

namespace {

struct fatal_case {
    int sig;
    std::string name;
    const char *key; // typed at the terminal; empty: sent with kill
};

NAMED_ROWS(fatal_case);

// Every signal whose default action ends the process on this system, by
// name: the standard ones where the system has them, then each real-time
// signal. (SIGIO ends the process only where it is SIGPOLL; elsewhere it is
// ignored by default.)
std::vector<std::pair<int, std::string>> fatal_signals() {
    std::vector<std::pair<int, std::string>> list = {
        {SIGHUP, "SIGHUP"},
        {SIGINT, "SIGINT"},
        {SIGQUIT, "SIGQUIT"},
        {SIGILL, "SIGILL"},
        {SIGTRAP, "SIGTRAP"},
        {SIGABRT, "SIGABRT"},
        {SIGBUS, "SIGBUS"},
        {SIGFPE, "SIGFPE"},
        {SIGUSR1, "SIGUSR1"},
        {SIGSEGV, "SIGSEGV"},
        {SIGUSR2, "SIGUSR2"},
        {SIGPIPE, "SIGPIPE"},
        {SIGALRM, "SIGALRM"},
        {SIGTERM, "SIGTERM"},
        {SIGXCPU, "SIGXCPU"},
        {SIGXFSZ, "SIGXFSZ"},
        {SIGPROF, "SIGPROF"},
        {SIGSYS, "SIGSYS"},
        {SIGVTALRM, "SIGVTALRM"},
#ifdef SIGPOLL
        {SIGPOLL, "SIGPOLL"},
#endif
#ifdef SIGEMT
        {SIGEMT, "SIGEMT"},
#endif
#if defined(SIGSTKFLT) && defined(__linux__)
        {SIGSTKFLT, "SIGSTKFLT"},
#endif
#if defined(SIGPWR) && defined(__linux__)
        {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGLOST
        {SIGLOST, "SIGLOST"},
#endif
    };
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // The C library keeps those below SIGRTMIN for itself (32 and 33 with
    // glibc): no program can catch them, so they are not in the list.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        list.emplace_back(sig, "SIGRTMIN_plus_" + std::to_string(sig - SIGRTMIN));
#endif
    return list;
}

// Each of them sent with kill, and the two that the keyboard sends, typed.
std::vector<fatal_case> fatal_cases() {
    std::vector<fatal_case> cases = {{SIGINT, "SIGINT_typed", "\x03"},
                                     {SIGQUIT, "SIGQUIT_typed", "\x1c"}};
    for (const auto &[sig, name] : fatal_signals())
        cases.push_back({sig, name, ""});
    return cases;
}

class pause_killed : public testing::TestWithParam<fatal_case> {};

TEST_P(pause_killed, dies_of_the_signal_with_the_terminal_restored) {
    const fatal_case &c = GetParam();
    pty_run p;
    termios before = p.modes();
    ASSERT_TRUE(p.enter_pause());
    if (*c.key)
        p.type(c.key);
    else
        kill(p.pid(), c.sig);
    int status = p.next_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    termios after = p.modes();
    EXPECT_TRUE(canonical_with_echo(after));
    EXPECT_TRUE(same_line_modes(after, before));
}

INSTANTIATE_TEST_SUITE_P(signals, pause_killed, testing::ValuesIn(fatal_cases()), row_name());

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

NAMED_ROWS(window_case);

class stop_in_switch : public testing::TestWithParam<window_case> {};

TEST_P(stop_in_switch, leaves_the_terminal_sane) {
    SKIP_UNLESS_FIXTURE_LOADS();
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
    row_name());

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
    SKIP_UNLESS_FIXTURE_LOADS();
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
    EXPECT_EQ(p.choose_exit(), exited(1));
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
    EXPECT_EQ(p.choose_exit(), exited(1));
}

} // namespace

namespace {

TEST(pause_signals, a_signal_ignored_at_start_stays_ignored_after_a_pause) {
    // As under nohup: a hang-up at the menu after a pause, and in the next
    // pause, changes nothing.
    pty_options options;
    options.ignored_signal = SIGHUP;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.kill_program(SIGHUP);
    EXPECT_EQ(p.next_status(300), -1) << "the ignored SIGHUP ended the program at the menu";
    ASSERT_TRUE(p.pause_from_menu());
    p.kill_program(SIGHUP);
    EXPECT_EQ(p.next_status(300), -1) << "the ignored SIGHUP ended the program in the pause";
    EXPECT_TRUE(p.wait_raw(true));
    p.type("k");
    expect_sane_to_the_end(p);
}

// SIGCONT ignored, or blocked, in what the program inherits: a stop and a
// continue in the pause still take the pause up again, be the stop one the
// pause catches (Ctrl-Z) or SIGSTOP, after which the shell puts its own
// modes back.
struct continue_case {
    const char *name;
    int ignored;
    int blocked;
    bool sigstop;
};

NAMED_ROWS(continue_case);

class continue_at_start : public testing::TestWithParam<continue_case> {};

TEST_P(continue_at_start, a_continue_still_takes_up_the_pause) {
    const continue_case &c = GetParam();
    pty_options options;
    options.ignored_signal = c.ignored;
    options.blocked_signal = c.blocked;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    if (c.sigstop) {
        p.kill_program(SIGSTOP);
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        p.shell_sets_sane_modes();
        p.shell_fg();
    } else {
        p.type("\x1a");
        expect_stop_then_continue(p, SIGTSTP);
    }
    expect_pause_taken_up(p);
    p.type("k");
    expect_sane_to_the_end(p);
}

INSTANTIATE_TEST_SUITE_P(sigcont, continue_at_start,
                         testing::Values(continue_case{"ignored", SIGCONT, 0, false},
                                         continue_case{"blocked", 0, SIGCONT, false},
                                         continue_case{"ignored_then_sigstop", SIGCONT, 0, true},
                                         continue_case{"blocked_then_sigstop", 0, SIGCONT, true}),
                         row_name());

// The signal sets of the program outside the pause are those it started
// with, whatever it met in the pause.
struct actions_case {
    const char *name;
    int ignored;
    int blocked;
    bool stop_in_pause;
};

NAMED_ROWS(actions_case);

class actions_outside : public testing::TestWithParam<actions_case> {};

TEST_P(actions_outside, are_those_at_start) {
    if (!have_proc_signal_sets())
        GTEST_SKIP() << "no /proc/<pid>/status with the signal sets here";
    const actions_case &c = GetParam();
    pty_options options;
    options.ignored_signal = c.ignored;
    options.blocked_signal = c.blocked;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    const std::string at_start = signal_sets(p.pid());
    ASSERT_NE(at_start, "");
    for (int pause = 1; pause <= 2; ++pause) {
        ASSERT_TRUE(p.pause_from_menu()) << pause;
        // The pause catches signals of its own, so the sets are read right.
        EXPECT_NE(signal_sets(p.pid()), at_start) << "the pause handles no signal";
        if (c.stop_in_pause) {
            p.type("\x1a");
            expect_stop_then_continue(p, SIGTSTP);
            expect_pause_taken_up(p);
        }
        p.type("k");
        ASSERT_TRUE(p.wait_for(menu_prompt)) << pause;
        EXPECT_EQ(signal_sets(p.pid()), at_start) << "after pause " << pause;
    }
    EXPECT_EQ(p.choose_exit(), exited(1));
}

INSTANTIATE_TEST_SUITE_P(signal_sets, actions_outside,
                         testing::Values(actions_case{"as_inherited", 0, 0, false},
                                         actions_case{"with_sighup_ignored", SIGHUP, 0, false},
                                         actions_case{"with_sigusr1_blocked", 0, SIGUSR1, false},
                                         actions_case{"after_a_stop_in_the_pause", SIGQUIT, SIGUSR2,
                                                      true}),
                         row_name());

// The calls of leaving a pause: from the read that got its key up to the
// first write of the next menu, as the call fixture's trace shows them.
struct leaving {
    std::vector<std::string> calls;
    std::size_t first = 0, end = 0; // the read, and the menu's write
};

leaving calls_of_leaving_a_pause() {
    pty_options options;
    options.fixture = {"TRACE=1"};
    pty_run p(options);
    leaving l;
    if (!p.enter_pause())
        return l;
    p.type("k");
    if (!p.wait_for(menu_prompt))
        return l;
    l.calls = p.calls();
    for (std::size_t i = 0; i < l.calls.size(); ++i)
        if (l.calls[i].starts_with("read@tty 1 "))
            l.first = i;
    for (l.end = l.first + 1; l.end < l.calls.size(); ++l.end)
        if (l.calls[l.end].starts_with("write@tty ") && !l.calls[l.end].starts_with("write@tty 1 "))
            break;
    // The menu starts with its line end, a write of one byte of its own.
    while (l.end > l.first + 1 && l.calls[l.end - 1].starts_with("write@tty 1 "))
        --l.end;
    return l;
}

// A signal sent right after each call of leaving the pause, one run each:
// a stop leaves the terminal sane and, once continued, every action as at
// start; a fatal signal ends the program by that signal with the terminal
// sane. Modes that the shell sets while the program is stopped stay: no
// giving back of the pause was under way when the stop came.
void signal_at_each_call_of_leaving(int sig) {
    SKIP_UNLESS_FIXTURE_LOADS();
    const bool sets = have_proc_signal_sets();
    leaving l = calls_of_leaving_a_pause();
    ASSERT_GT(l.end, l.first) << testing::PrintToString(l.calls);
    for (std::size_t i = l.first; i < l.end; ++i) {
        const std::string at = call_at(l.calls, i);
        SCOPED_TRACE("signal " + std::to_string(sig) + " after " + at);
        pty_options options;
        options.fixture = {
            signal_at(at.substr(0, at.find(':')), std::stoi(at.substr(at.find(':') + 1)), sig)};
        pty_run p(options);
        termios before = p.modes();
        ASSERT_TRUE(p.wait_for(menu_prompt));
        const std::string at_start = signal_sets(p.pid());
        ASSERT_TRUE(p.pause_from_menu());
        p.type("k");
        int status = p.next_status();
        if (sig != SIGTSTP) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_TRUE(same_line_modes(p.modes(), before)) << "the pause's modes were left";
            continue;
        }
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        EXPECT_TRUE(same_line_modes(p.modes(), before)) << "the pause's modes were left";
        termios theirs = before;
        theirs.c_cc[VKILL] = 0x0b;
        p.stty(theirs);
        p.shell_fg();
        ASSERT_TRUE(p.wait_for(menu_prompt));
        EXPECT_FALSE(p.wait_raw(true, 50)) << "the pause's modes came back after its key";
        EXPECT_TRUE(same_line_modes(p.modes(), theirs)) << "the modes set meanwhile were lost";
        if (sets) {
            EXPECT_EQ(signal_sets(p.pid()), at_start);
        }
        EXPECT_EQ(p.choose_exit(), exited(1));
        EXPECT_TRUE(same_line_modes(p.modes(), theirs));
    }
}

TEST(pause_left, a_stop_at_any_call_of_leaving_the_pause) {
    signal_at_each_call_of_leaving(SIGTSTP);
}

TEST(pause_left, a_fatal_signal_at_any_call_of_leaving_the_pause) {
    signal_at_each_call_of_leaving(SIGTERM);
}

} // namespace
