// The pause's wait as the call fixture sees it: the timeout it gives its
// sleep for the rest of a key, its naps when the sleep fails for want of
// resources, and what a pause that ends without a key, or a hang-up, leaves.
// Times are the program's own, asked of the fixture: a loaded machine moves
// when the calls come, not what they ask for.
#include "child.h"
#include "dialogue.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool is_sleep(const std::string &line) {
    return line.starts_with(sleep_call() + "@tty ");
}

// A nap after a failed sleep: pselect with no descriptors.
bool is_nap(const std::string &line) {
    return line.starts_with("pselect 0 ");
}

// The timeout that a sleep's trace line gives, in microseconds.
long timeout_of(const std::string &line) {
    return std::strtol(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 10);
}

// The first sleep after the first read of a code in the pause: the wait for
// the rest of the key that the code began. LONG_MIN when there is none.
long rest_timeout(const std::vector<std::string> &calls) {
    auto read = std::find_if(calls.begin(), calls.end(),
                             [](const std::string &c) { return c.starts_with("read@tty 1 0"); });
    auto sleep = std::find_if(read, calls.end(), is_sleep);
    return sleep == calls.end() ? LONG_MIN : timeout_of(*sleep);
}

// A key typed in two parts 20 ms apart, standard input a pipe of a choice
// of 3 for each code and the exit.
struct rest_case {
    const char *name;
    std::string first, rest;
    int codes;
    bool iutf8;
    long min_us, max_us; // of the wait for the rest, after the first part
};
NAMED_ROWS(rest_case);

class wait_for_the_rest : public testing::TestWithParam<rest_case> {};

TEST_P(wait_for_the_rest, is_about_50_ms_from_the_last_code) {
    SKIP_UNLESS_FIXTURE_LOADS();
    const rest_case &c = GetParam();
    pty_options options = piped_stdin(repeat("3\n", c.codes) + "6\n");
    options.iutf8 = c.iutf8;
    options.fixture = {"TRACE=1"};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type(c.first);
    usleep(20 * 1000);
    p.type(c.rest);
    EXPECT_EQ(p.next_status(), exited(1)) << "the key's codes did not end every pause";
    EXPECT_EQ(p.typed_ahead(), "");
    const std::vector<std::string> &calls = p.calls();
    auto first_sleep = std::find_if(calls.begin(), calls.end(), is_sleep);
    ASSERT_NE(first_sleep, calls.end()) << testing::PrintToString(calls);
    EXPECT_EQ(timeout_of(*first_sleep), -1) << "the wait for a key has an end";
    long rest = rest_timeout(calls);
    EXPECT_GE(rest, c.min_us) << testing::PrintToString(calls);
    EXPECT_LE(rest, c.max_us) << testing::PrintToString(calls);
}

INSTANTIATE_TEST_SUITE_P(
    keys, wait_for_the_rest,
    testing::Values(
        rest_case{"an_arrow_key", "\x1b", "[A", 3, true, 45000, 50000},
        // The IUTF8 mode is for text: a sequence is waited for all the same.
        rest_case{"an_arrow_key_on_a_latin1_terminal", "\x1b", "[A", 3, false, 45000, 50000},
        rest_case{"an_f5_key_after_its_parameter", "\x1b[15", "~", 5, false, 45000, 50000},
        rest_case{"a_utf8_letter_on_a_utf8_terminal", "\xc3", "\xa9", 2, true, 45000, 50000},
        // A terminal that sends Latin-1: only what came with the lead byte.
        rest_case{"a_lead_byte_on_a_latin1_terminal", "\xc3", "\xa9", 2, false, 0, 0}),
    row_name());

// The sleep failing for want of resources (EAGAIN), n times in a row from
// its first call: each failure is followed by one nap of 5 ms, and up to 100
// of them the pause still ends with the key; past that, that pause gives up
// without one, and the next waits for a key of its own.
struct retry_case {
    const char *name;
    int failures;
    bool ends_with_the_key;
};
NAMED_ROWS(retry_case);

class sleep_failing : public testing::TestWithParam<retry_case> {};

TEST_P(sleep_failing, is_retried_after_a_nap_up_to_100_times) {
    SKIP_UNLESS_FIXTURE_LOADS();
    const retry_case &c = GetParam();
    pty_options options = piped_stdin("3\n3\n6\n");
    options.fixture = {"TRACE=1", fail_from(sleep_call() + "@tty", 1, c.failures, EAGAIN)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    auto naps = [&p] {
        const std::vector<std::string> &calls = p.calls();
        return std::count_if(calls.begin(), calls.end(), is_nap);
    };
    const long expected_naps = std::min(c.failures, 100);
    // The naps take 5 ms each: wait until they are all done.
    for (int tries = 0; tries < 200 && naps() < expected_naps; ++tries)
        usleep(10 * 1000);
    ASSERT_EQ(naps(), expected_naps) << testing::PrintToString(p.calls());
    for (const std::string &line : p.calls()) {
        if (is_nap(line)) {
            EXPECT_EQ(timeout_of(line), 5000) << line;
        }
    }
    if (c.ends_with_the_key) {
        EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
        p.type("k");
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key did not end the pause";
    } else {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "the pause did not give up";
    }
    // The next pause waits for a key of its own.
    ASSERT_TRUE(p.wait_for_pause());
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    p.type("q");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_EQ(p.typed_ahead(), "");
    EXPECT_EQ(naps(), expected_naps) << "the next pause napped";
}

INSTANTIATE_TEST_SUITE_P(runs, sleep_failing,
                         testing::Values(retry_case{"eleven", 11, true},
                                         retry_case{"ninety_nine", 99, true},
                                         retry_case{"a_hundred", 100, true},
                                         retry_case{"a_hundred_and_one", 101, false}),
                         row_name());

// The naps let the stop signals in: a Ctrl-Z sent before the 50th nap stops
// the program there, not once the naps are over.
TEST(sleep_failing, a_stop_during_the_naps_stops_the_program_there) {
    SKIP_UNLESS_FIXTURE_LOADS();
    pty_options options = piped_stdin("3\n6\n");
    // Where the sleep is pselect too, the naps are every second pselect.
    const int nth = sleep_call() == "ppoll" ? 50 : 100;
    options.fixture = {"TRACE=1", fail_from(sleep_call() + "@tty", 1, 100, EAGAIN),
                       signal_at("pselect", nth, SIGTSTP, true)};
    pty_run p(options);
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const std::vector<std::string> &calls = p.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), is_nap), 49)
        << testing::PrintToString(calls);
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    p.shell_fg();
    ASSERT_TRUE(p.wait_raw(true)) << "the continue did not take the pause up";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.next_status(), exited(1));
}

// The terminal hung up in the foreground, as the fixture makes it (its read
// fails with EIO twice): the pause ends without a key and leaves the pause
// whole: the signal mask of the start, the terminal closed, and a SIGINT at
// the next menu ends the program.
TEST(hang_up, leaves_the_pause_and_closes_the_terminal) {
    SKIP_UNLESS_FIXTURE_LOADS();
    if (!have_proc_signal_sets())
        GTEST_SKIP() << "no /proc/<pid>/status with the signal sets here";
    pty_options options;
    options.fixture = {fail_from("read@tty", 2, 3, EIO)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(menu_prompt));
    const std::string at_start = signal_sets(p.pid());
    p.type("3\n"); // the first read of the terminal, at the menu
    ASSERT_TRUE(p.wait_for(pause_prompt));
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the hang-up did not end the pause";
    EXPECT_EQ(signal_sets(p.pid()), at_start) << "the pause's mask or actions stayed";
    // The terminal is on 0, 1 and 2, the dialogue's, and no other.
    std::string fds = "/proc/" + std::to_string(p.pid()) + "/fd";
    DIR *dir = opendir(fds.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> onto_the_terminal;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || std::atoi(name.c_str()) <= 2)
            continue;
        char target[256] = {};
        if (readlink((fds + "/" + name).c_str(), target, sizeof target - 1) > 0 &&
            (std::string(target) == "/dev/tty" || std::string(target).starts_with("/dev/pts/")))
            onto_the_terminal.push_back(name + " -> " + target);
    }
    closedir(dir);
    EXPECT_TRUE(onto_the_terminal.empty()) << testing::PrintToString(onto_the_terminal);
    p.kill_program(SIGINT);
    int status = p.next_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// The prompt on a terminal that is not standard output, its first write
// failing with EAGAIN: it is written again, whole and once.
TEST(prompt, a_write_that_would_block_is_made_again) {
    SKIP_UNLESS_FIXTURE_LOADS();
    scratch_file out;
    pty_options options = piped_stdin("3\n6\n");
    options.stdout_file = out.path();
    options.fixture = {"TRACE=1", fail_at("write@tty", 1, EAGAIN)};
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
    p.settle(100);
    EXPECT_EQ(p.screen(), " " + pause_prompt + "\r\n");
    const std::vector<std::string> &calls = p.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "write@tty -1 " + std::to_string(EAGAIN)),
              calls.end())
        << testing::PrintToString(calls);
}

} // namespace
