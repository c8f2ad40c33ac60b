// The pause under a real terminal: it reads the keyboard, not standard input.
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(pause, every_prompt_is_on_the_screen_while_the_program_waits) {
    pty_run p;
    termios before = p.modes();
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("1\n");
    ASSERT_TRUE(p.wait_for(number_prompt));
    p.type("5\n");
    ASSERT_TRUE(p.wait_for("5  <--- Front  <--- Rear"));
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200), "") << "the pause went on without a key";

    p.type("x");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    // Standard output is the terminal: the pause adds no prompt of its own.
    const std::string &screen = p.screen();
    EXPECT_EQ(screen.find(pause_prompt), screen.rfind(pause_prompt));
    termios after = p.modes();
    EXPECT_TRUE(canonical_with_echo(after));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::string(after.c_cc, after.c_cc + NCCS),
              std::string(before.c_cc, before.c_cc + NCCS));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, waits_for_a_key_when_standard_input_is_a_pipe) {
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = "3\n6\n";
    pty_run p(options);
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200), "");
    EXPECT_EQ(p.next_status(0), -1) << "ended without a key";
    p.type(" ");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, key_is_not_echoed_nor_read_as_input) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("7");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    std::string screen = p.screen();
    std::string after_pause = screen.substr(screen.rfind(pause_prompt) + pause_prompt.size());
    EXPECT_EQ(after_pause.find('7'), std::string::npos) << after_pause;
    // Had the 7 reached standard input, this would be 76 and run nothing.
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, each_code_of_an_arrow_key_ends_one_pause) {
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("\x1b[A");
    // The next two pauses end at once; a code that reached standard input
    // would spoil the choice 3 and its display.
    for (int pause = 2; pause <= 4; ++pause) {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << pause;
        p.type("3\n");
        ASSERT_TRUE(p.wait_for("Display")) << pause;
        ASSERT_TRUE(p.wait_for(pause_prompt)) << pause;
    }
    // The fourth waits again.
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200), "");
    p.type("q");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, with_standard_output_in_a_file_the_prompt_is_on_the_terminal) {
    char path[] = "/tmp/slot_queue_out.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = "3\n4\n6\n";
    options.stdout_file = path;
    pty_run p(options);
    for (int pause = 1; pause <= 2; ++pause) {
        ASSERT_TRUE(p.wait_for(pause_prompt)) << pause;
        ASSERT_TRUE(p.wait_raw(true)) << pause;
        p.type("k");
    }
    EXPECT_EQ(p.next_status(), exited(1));
    p.settle(100);
    EXPECT_EQ(p.screen(), " " + pause_prompt + "\r\n " + pause_prompt + "\r\n");

    std::ifstream file(path);
    std::stringstream out;
    out << file.rdbuf();
    std::remove(path);
    EXPECT_EQ(out.str(), menu_text + empty_display + continue_prompt + menu_text + continue_prompt +
                             menu_text);
}

TEST(pause, keeps_what_was_typed_ahead_when_it_starts) {
    // The k is pending when the pause takes the terminal: it ends the pause,
    // and does not reach the menu after it.
    pty_run p;
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("3\nk");
    ASSERT_TRUE(p.wait_for(pause_prompt));
    ASSERT_TRUE(p.wait_for(menu_prompt)) << "the key typed ahead was lost";
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(pause, keeps_what_was_typed_ahead_when_it_ends) {
    // The fixture holds the switch back to line mode for a moment: what is
    // typed then must reach the menu.
    if (!pty_run::fixture_available())
        GTEST_SKIP() << "the loader here cannot preload the call fixture";
    pty_options options;
    options.fixture = {"MARK=1"};
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    p.type("k");
    ASSERT_TRUE(p.wait_for("[out]"));
    p.type("3\n");
    ASSERT_TRUE(p.wait_for("Display")) << "the line typed ahead was lost";
    ASSERT_TRUE(p.wait_for(pause_prompt));
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

// The program's open descriptors, with what each names.
std::vector<std::string> descriptors(pid_t pid) {
    std::vector<std::string> fds;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return fds;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        char target[256] = {};
        if (readlink((dir + e->d_name).c_str(), target, sizeof target - 1) < 0)
            continue;
        fds.push_back(std::string(e->d_name) + " " + target);
    }
    closedir(d);
    std::sort(fds.begin(), fds.end());
    return fds;
}

TEST(pause, opens_the_terminal_once_on_a_descriptor_above_2) {
    // Standard error closed at start: the terminal must not take its place.
    pty_options options;
    options.close_stderr = true;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    std::vector<std::string> first = descriptors(p.pid());
    std::string tty;
    for (const std::string &fd : first)
        if (fd.ends_with(" /dev/tty"))
            tty = fd.substr(0, fd.find(' '));
    ASSERT_NE(tty, "") << testing::PrintToString(first);
    EXPECT_GT(std::stoi(tty), 2);
    std::ifstream info("/proc/" + std::to_string(p.pid()) + "/fdinfo/" + tty);
    std::string line;
    while (std::getline(info, line) && !line.starts_with("flags:")) {
    }
    EXPECT_NE(std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC, 0u) << line;

    for (int pause = 2; pause <= 3; ++pause) {
        p.type("k");
        ASSERT_TRUE(p.enter_pause()) << pause;
        EXPECT_EQ(descriptors(p.pid()), first) << pause;
    }
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
}

} // namespace
