// The harness's setups are what they claim: the program's process group,
// session, mask, terminal modes and PID namespace as the options have them.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What /proc/<pid>/stat says of a process's job control.
struct job_state {
    // The foreground process group is that of the controlling terminal: equal to group when the
    // process may read the terminal, and -1 on Linux when it has no controlling terminal.
    pid_t parent = 0, group = 0, session = 0, foreground = 0;
};

bool read_job_state(pid_t pid, job_state &s) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself hold spaces or a closing parenthesis, so the
    // cut is at the last one: "12 (a) b) S 1 ..." leaves " S 1 ...".
    std::size_t after_name = text.rfind(')');
    // A process that is gone, or a system without /proc, gives an empty text and ends here.
    if (after_name == std::string::npos)
        return false;
    std::istringstream fields(text.substr(after_name + 1));
    char state;
    long tty;
    // The order is the kernel's; state and tty are read just to step over them.
    fields >> state >> s.parent >> s.group >> s.session >> tty >> s.foreground;
    return !fields.fail();
}

class harness_setup : public testing::Test {
  protected:
    void SetUp() override {
        job_state s;
        // The suite's own process is the probe, so a system without this file skips these tests
        // instead of failing them.
        if (!read_job_state(getpid(), s))
            GTEST_SKIP() << "no /proc/<pid>/stat here to read the setup from";
    }
};

TEST_F(harness_setup, a_plain_run_is_its_groups_leader_in_the_foreground_of_the_shells_session) {
    pty_run p;
    ASSERT_TRUE(p.wait_for(menu_prompt));
    job_state s, shell;
    ASSERT_TRUE(read_job_state(p.pid(), s));
    ASSERT_TRUE(read_job_state(s.parent, shell));
    EXPECT_EQ(s.group, p.pid());
    EXPECT_EQ(s.foreground, p.pid());
    EXPECT_EQ(s.session, shell.session);
    EXPECT_NE(s.session, p.pid());
}

TEST_F(harness_setup, a_pipeline_member_is_not_its_groups_leader) {
    pty_options options;
    options.pipeline_member = true;
    options.piped = "3\n6\n";
    pty_run p(options);
    // Read while it waits in the pause, not while it may still be starting
    // or already gone.
    ASSERT_TRUE(p.wait_for(pause_prompt));
    job_state s;
    ASSERT_TRUE(read_job_state(p.pid(), s));
    EXPECT_NE(s.group, p.pid());
    EXPECT_EQ(s.foreground, s.group);
    // The key ends the pause, and the program then reads its exit choice from the pipe, so the
    // test types no choice.
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST_F(harness_setup, a_session_leader_is_orphaned_and_its_stops_are_discarded) {
    pty_options options;
    options.session_leader = true;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    job_state s, shell;
    ASSERT_TRUE(read_job_state(p.pid(), s));
    ASSERT_TRUE(read_job_state(s.parent, shell));
    EXPECT_EQ(s.session, p.pid());
    EXPECT_EQ(s.group, p.pid());
    EXPECT_EQ(s.foreground, p.pid()) << "the terminal is not its controlling terminal";
    // With its parent in another session, nothing in the program's own session can continue its
    // group, which is what makes the group orphaned.
    EXPECT_NE(shell.session, s.session);
    p.type("\x1a"); // at the menu: the system discards the stop
    EXPECT_EQ(p.next_status(300), -1);
    EXPECT_EQ(p.choose_exit(), exited(1)) << "the shell does not see its end";
}

TEST_F(harness_setup, blocked_signal_tostop_and_ignored_signal_reach_the_program) {
    pty_options options;
    options.blocked_signal = SIGUSR1;
    options.ignored_signal = SIGUSR2;
    options.tostop = true;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    std::string sets = signal_sets(p.pid());
    // The value is the hexadecimal number after the name and its colon; stoull skips the blank
    // before it and stops at the line's end. A name that is not there gives 0.
    auto set = [&](const std::string &name) {
        std::size_t at = sets.find(name + ":");
        return at == std::string::npos ? 0 : std::stoull(sets.substr(at + name.size() + 1), 0, 16);
    };
    // Signal n is bit n - 1: where SIGUSR1 is 10, the mask is 0x200. Equality also shows that no
    // other signal is blocked.
    EXPECT_EQ(set("SigBlk"), 1ull << (SIGUSR1 - 1)) << sets;
    // (The C library's own signals may come ignored from whatever ran the suite.)
    EXPECT_NE(set("SigIgn") & (1ull << (SIGUSR2 - 1)), 0u) << sets;
    // The mask keeps signals 1 to 31, so the real-time signals above them do not count.
    EXPECT_EQ(set("SigIgn") & ((1ull << 31) - 1), 1ull << (SIGUSR2 - 1)) << sets;
    EXPECT_NE(p.modes().c_lflag & TOSTOP, 0u);
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST_F(harness_setup, the_program_is_pid_1_of_a_new_pid_namespace) {
    if (!pty_run::pid_namespaces_work())
        GTEST_SKIP() << "this machine does not let the harness make a PID namespace";
    pty_options options;
    options.pid_namespace = true;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    // NSpid lists the process's number in each nested namespace, the innermost last, as in
    // "NSpid:", 4711, 1. Without such a line nspid stays empty and the check fails.
    std::ifstream status("/proc/" + std::to_string(p.pid()) + "/status");
    std::string line, nspid;
    while (std::getline(status, line))
        if (line.starts_with("NSpid:"))
            nspid = line;
    EXPECT_TRUE(nspid.ends_with("\t1")) << nspid;
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST_F(harness_setup, shell_bg_continues_the_job_without_the_terminal) {
    pty_run p;
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("\x1a");
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    p.shell_bg();
    job_state s;
    // The job may not have left the foreground yet when it is first looked at, so its state is
    // polled for about a second, 100 times 10 ms.
    for (int tries = 0; tries < 100; ++tries) {
        ASSERT_TRUE(read_job_state(p.pid(), s));
        if (s.foreground != s.group)
            break;
        usleep(10000);
    }
    EXPECT_NE(s.foreground, s.group);
    // Reading the terminal from the background stops it again.
    EXPECT_EQ(p.next_status(), 0x7f | (SIGTTIN << 8));
    // The exit is chosen by typing, so the job needs the terminal back first.
    p.shell_fg();
    EXPECT_EQ(p.choose_exit(), exited(1));
}

} // namespace
