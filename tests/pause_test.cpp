// The pause under a real terminal: it reads the keyboard, not standard input.
#include "child.h"
#include "console/key.h"
#include "console/posix/posix.h"
#include "dialogue.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(pause, every_prompt_is_on_the_screen_while_the_program_waits) {
    pty_run p;
    termios before = p.modes();
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("1\n");
    ASSERT_TRUE(p.wait_for(number_prompt));
    p.type("5\n");
    ASSERT_TRUE(p.wait_for("5  <--- Front  <--- Rear"));
    ASSERT_TRUE(p.wait_for_pause());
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
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST(pause, waits_for_a_key_when_standard_input_is_a_pipe) {
    pty_options options = piped_stdin("3\n6\n");
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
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
    EXPECT_EQ(p.choose_exit(), exited(1));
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
    EXPECT_EQ(p.choose_exit(), exited(1));
}

// A pause takes one key's codes from the terminal and leaves what follows
// there. Standard input is a pipe of `pauses` choices of 3 and the exit: the
// codes typed at the first pause end every pause, and what follows the last
// key must still be in the terminal's input after the exit.
struct burst_case {
    const char *name;
    std::vector<std::string> writes; // typed at the first pause, in turn
    int apart_ms; // between two writes; -1: once the menu after the pause is shown
    int pauses;
    std::string left; // in the terminal after the exit
    std::string fixture = {};
    bool iutf8 = false; // the terminal says it sends UTF-8
};

NAMED_ROWS(burst_case);

class typed_at_once : public testing::TestWithParam<burst_case> {};

TEST_P(typed_at_once, one_key_ends_the_pause_and_the_rest_stays_in_the_terminal) {
    const burst_case &c = GetParam();
    if (!c.fixture.empty() && !pty_run::fixture_available())
        GTEST_SKIP() << "the loader here cannot preload the call fixture";
    pty_options options;
    options.stdin_is_tty = false;
    for (int pause = 0; pause < c.pauses; ++pause)
        options.piped += "3\n";
    options.piped += "6\n";
    if (!c.fixture.empty())
        options.fixture = {c.fixture};
    options.iutf8 = c.iutf8;
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
        if (i > 0 && c.apart_ms < 0)
            ASSERT_TRUE(p.wait_for(menu_prompt)) << "the pause did not end";
        else if (i > 0)
            usleep(static_cast<useconds_t>(c.apart_ms) * 1000);
        p.type(c.writes[i]);
    }
    if (!c.fixture.empty()) {
        // The fixture stops the program after the key's first code.
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        EXPECT_TRUE(canonical_with_echo(p.modes()));
        kill(p.pid(), SIGCONT);
    }
    EXPECT_EQ(p.next_status(), exited(1)) << "the keys did not end every pause";
    EXPECT_EQ(p.typed_ahead(), c.left);
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    keys, typed_at_once,
    testing::Values(
        burst_case{"a_key_and_a_line_at_the_last_pause", {"k3\n"}, 0, 1, "3\n"},
        // Each code of a key ends one pause; at the last pause the codes
        // left over are still the key's, taken from the terminal with it.
        burst_case{"an_arrow_key_and_a_line", {"\x1b[A3\n"}, 0, 3, "3\n"},
        burst_case{"an_arrow_key_and_a_line_at_the_last_pause", {"\x1b[A3\n"}, 0, 1, "3\n"},
        burst_case{"an_arrow_key_split_across_writes", {"\x1b", "[A", "3\n"}, 5, 3, "3\n"},
        burst_case{"f5_and_a_line_at_the_last_pause", {"\x1b[15~3\n"}, 0, 1, "3\n"},
        burst_case{
            "alt_3_and_a_line_at_the_last_pause", {std::string("\x1b") + "33\n"}, 0, 1, "3\n"},
        burst_case{"a_utf8_letter_and_a_line_at_the_last_pause", {"\u00e93\n"}, 0, 1, "3\n"},
        burst_case{"esc_alone", {"\x1b"}, 0, 1, ""},
        burst_case{"esc_and_a_line_further_apart_than_the_wait", {"\x1b", "3\n"}, -1, 1, "3\n"},
        burst_case{"a_stop_in_the_middle_of_an_arrow_key",
                   {"\x1b[A3\n"},
                   0,
                   3,
                   "3\n",
                   signal_at("read@tty", 1, SIGTSTP)},
        // On a terminal that sends UTF-8, a lone Latin-1 byte waits for the
        // rest of a character: the next key, read to see that it is none, is
        // the next pause's and no more.
        burst_case{
            "latin1_then_a_key_on_a_utf8_terminal", {"\xe9", "k3\n"}, 20, 2, "3\n", {}, true}),
    row_name());

// Esc held down, one ESC every 30 ms: ESC ESC is a key, so the pause ends on
// the third ESC, and what comes after it stays in the terminal.
TEST(pause, esc_held_down_ends_it_at_the_third_esc) {
    pty_options options = piped_stdin("3\n3\n6\n");
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    const int repeats = 12;
    for (int i = 0; i < repeats; ++i) {
        if (i > 0)
            usleep(30 * 1000);
        p.type("\x1b");
    }
    EXPECT_EQ(p.next_status(), exited(1)) << "the ESCs did not end both pauses";
    std::string left = p.typed_ahead();
    // At most 4 read: the third ESC can be late, and a lone ESC then a key.
    EXPECT_GE(left.size(), std::size_t{repeats - 4});
    EXPECT_EQ(left, std::string(left.size(), '\x1b'));
}

// A sequence that goes on past a key's bound, Alt+[ and a digit held down:
// the pause still ends in good time, and the digits after it stay in the
// terminal.
TEST(pause, a_sequence_held_past_a_keys_bound_still_ends_it) {
    pty_options options;
    options.stdin_is_tty = false;
    for (std::size_t pause = 0; pause < max_key_codes; ++pause)
        options.piped += "3\n";
    options.piped += "6\n";
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type("\x1b[");
    for (int i = 0; i < 100; ++i) {
        usleep(20 * 1000);
        p.type("1");
    }
    EXPECT_EQ(p.next_status(), exited(1)) << "the key's codes did not end every pause";
    std::string left = p.typed_ahead();
    EXPECT_FALSE(left.empty()) << "the pause read on while the digits came";
    EXPECT_EQ(left, std::string(left.size(), '1'));
}

// Standard input the terminal itself: a key typed with `3` and Enter in one
// write ends the pause whole, each of its codes one pause, and the menu's
// line is the 3, which shows the slots; the pause after the key's last code
// waits for a key of its own, and nothing is left in the terminal.
struct terminal_key_case {
    const char *name;
    std::vector<std::string> writes; // the key, then "3\n" last
    int apart_ms;
    int codes; // pauses that the key ends
    bool iutf8 = true;
};

NAMED_ROWS(terminal_key_case);

class key_and_a_line : public testing::TestWithParam<terminal_key_case> {};

TEST_P(key_and_a_line, the_key_ends_its_pauses_and_the_line_is_the_menus) {
    const terminal_key_case &c = GetParam();
    pty_options options;
    options.iutf8 = c.iutf8;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause());
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
        if (i > 0)
            usleep(static_cast<useconds_t>(c.apart_ms) * 1000);
        p.type(c.writes[i]);
    }
    ASSERT_TRUE(p.wait_for("Display")) << "the menu's line was not the 3";
    ASSERT_TRUE(p.wait_for(pause_prompt));
    // Each further code of the key ends one more pause; each menu between
    // gets a 3 of its own.
    for (int code = 2; code <= c.codes; ++code) {
        ASSERT_TRUE(p.wait_for(menu_prompt)) << "code " << code << " did not end a pause";
        p.type("3\n");
        ASSERT_TRUE(p.wait_for("Display")) << code;
        ASSERT_TRUE(p.wait_for(pause_prompt)) << code;
    }
    ASSERT_TRUE(p.wait_raw(true));
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.choose_exit(), exited(1));
    EXPECT_EQ(p.typed_ahead(), "");
}

INSTANTIATE_TEST_SUITE_P(
    terminals, key_and_a_line,
    testing::Values(terminal_key_case{"linux_f1", {"\x1b[[A3\n"}, 0, 4},
                    terminal_key_case{"konsole_shift_f1", {"\x1bO2P3\n"}, 0, 4},
                    terminal_key_case{"vt220_8bit_page_down",
                                      {"\x9b"
                                       "6~3\n"},
                                      0,
                                      3},
                    terminal_key_case{"rxvt_shift_insert", {"\x1b[2$3\n"}, 0, 4},
                    // The codes past a key's bound are dropped, and end no pause.
                    terminal_key_case{"a_csi_longer_than_a_key",
                                      {"\x1b[" + std::string(max_key_codes - 2, '1') + "6~3\n"},
                                      0,
                                      static_cast<int>(max_key_codes)},
                    terminal_key_case{"utf8_e_on_a_utf8_terminal",
                                      {"\xc3\xa9"
                                       "3\n"},
                                      0,
                                      2},
                    // Keys that begin a longer one: the code that shows that the key has
                    // ended, and the rest of the line, are the menu's.
                    terminal_key_case{"xterm_alt_esc",
                                      {"\x1b\x1b"
                                       "3\n"},
                                      0,
                                      2},
                    terminal_key_case{"xterm_alt_bracket", {"\x1b[3\n"}, 0, 2},
                    terminal_key_case{"xterm_alt_o", {"\x1bO3\n"}, 0, 2},
                    terminal_key_case{"meta_esc_8bit_csi",
                                      {"\x9b"
                                       "3\n"},
                                      0,
                                      1},
                    terminal_key_case{"meta_ctrl_o_8bit_ss3",
                                      {"\x8f"
                                       "3\n"},
                                      0,
                                      1},
                    terminal_key_case{"sco_f42", {"\x1b[[3\n"}, 0, 3},
                    terminal_key_case{"latin1_e_and_the_line_on_a_utf8_terminal",
                                      {"\xe9"
                                       "3\n"},
                                      0,
                                      1},
                    terminal_key_case{"latin1_e_and_the_line_on_a_latin1_terminal",
                                      {"\xe9"
                                       "3\n"},
                                      0,
                                      1,
                                      false},
                    // Latin-1 é on a terminal that does not say it sends UTF-8: the key
                    // ends at once, and a line typed 20 ms later is the menu's.
                    terminal_key_case{
                        "latin1_e_on_a_latin1_terminal", {"\xe9", "3\n"}, 20, 1, false}),
    row_name());

TEST(pause, a_key_and_a_line_typed_at_once_leave_the_line_to_the_menu) {
    // Standard input is the terminal: the 3 and its Enter typed with the key
    // are the menu's choice, and no pause after it ends by itself.
    pty_run p;
    ASSERT_TRUE(p.enter_pause());
    p.type("k3\n");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    ASSERT_TRUE(p.wait_for("Display")) << "the menu did not get the line typed with the key";
    ASSERT_TRUE(p.wait_for_pause());
    EXPECT_EQ(p.settle(200), "") << "the pause went on without a key";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST(pause, with_standard_output_in_a_file_the_prompt_is_on_the_terminal) {
    scratch_file out;
    pty_options options = piped_stdin("3\n4\n3\n6\n");
    options.stdout_file = out.path();
    pty_run p(options);
    // Each pause shows its prompt once, on a line of its own.
    for (int pause = 1; pause <= 3; ++pause) {
        ASSERT_TRUE(p.wait_for(pause_prompt)) << pause;
        ASSERT_TRUE(p.wait_raw(true)) << pause;
        p.type("k");
    }
    EXPECT_EQ(p.next_status(), exited(1));
    p.settle(100);
    EXPECT_EQ(p.screen(), repeat(" " + pause_prompt + "\r\n", 3));

    EXPECT_EQ(out.contents(), menu_text + empty_display + continue_prompt + menu_text +
                                  continue_prompt + menu_text + empty_display + continue_prompt +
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
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST(pause, keeps_what_was_typed_ahead_when_it_ends) {
    // The fixture holds the switch back to line mode for a moment: what is
    // typed then must reach the menu.
    SKIP_UNLESS_FIXTURE_LOADS();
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
    EXPECT_EQ(p.choose_exit(), exited(1));
}

// Whether the system shows a process's descriptors in /proc/<pid>/fd.
bool have_proc_fd() {
    DIR *d = opendir("/proc/self/fd");
    if (d)
        closedir(d);
    return d != nullptr;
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
    if (!have_proc_fd())
        GTEST_SKIP() << "no /proc/<pid>/fd here to read the descriptors from";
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
    EXPECT_EQ(p.choose_exit(), exited(1));
}

// Whether the pause can sleep on a terminal of any descriptor on this
// platform: where it has ppoll. macOS has none, and its poll does not take
// terminals, so the pause sleeps in pselect there, whose sets end at
// FD_SETSIZE; so it does in the build that looks like macOS. Decided from the
// platform, never from the program's own answer, which a fault could change.
constexpr bool platform_sleeps_on_any_descriptor() {
#if defined(__APPLE__)
    return false;
#elif defined(SLOT_QUEUE_LOOK_ALIKE_OF)
    return std::string_view(SLOT_QUEUE_LOOK_ALIKE_OF) != "macos";
#else
    return true;
#endif
}

TEST(pause, waits_for_a_key_with_every_descriptor_below_1024_taken) {
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max <= 1024)
        GTEST_SKIP() << "the open-file limit cannot be raised above 1024 here";
    if (!platform_sleeps_on_any_descriptor())
        GTEST_SKIP() << "the pause sleeps in pselect here, whose sets end at FD_SETSIZE, and no "
                        "lower descriptor is free";
    pty_options options;
    options.low_descriptors_taken = true;
    pty_run p(options);
    ASSERT_TRUE(p.enter_pause()) << "the pause did not wait";
    if (have_proc_fd()) {
        std::vector<std::string> fds = descriptors(p.pid());
        EXPECT_TRUE(std::any_of(fds.begin(), fds.end(), [](const std::string &fd) {
            return fd.ends_with(" /dev/tty") && std::stoi(fd) >= 1024;
        })) << "the terminal is not above 1023";
    }
    EXPECT_EQ(p.settle(200), "") << "the pause went on without a key";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    EXPECT_EQ(p.choose_exit(), exited(1));
}

} // namespace

namespace {

// Modes that someone else sets while the pause waits (stty from another
// process), or while it is stopped (the shell), are the terminal's own: they
// stay after the pause, and a later pause gives back those, not the ones
// from before.
enum class then { key, ctrl_z, sigstop };

struct stty_case {
    const char *name;
    bool on_master;
    then next; // key: a key ends the pause; else the stop, and fg
};

NAMED_ROWS(stty_case);

class modes_set_meanwhile : public testing::TestWithParam<stty_case> {};

TEST_P(modes_set_meanwhile, are_the_terminals_own_and_stay) {
    const stty_case &c = GetParam();
    pty_run p;
    const termios before = p.modes();
    ASSERT_TRUE(p.enter_pause());
    // Line mode and echo, as stty sane gives them, and a kill character of
    // its own, so that these modes differ from those before the run.
    termios theirs = before;
    theirs.c_cc[VKILL] = 0x0b;
    if (c.next == then::key) {
        p.stty(theirs, c.on_master);
        // In line mode the key comes with Ctrl-D, without a line end.
        p.type("k\x04");
    } else {
        if (c.next == then::ctrl_z) {
            p.stty(theirs, c.on_master);
            p.type("\x1a");
        } else {
            p.kill_program(SIGSTOP);
        }
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        if (c.next == then::ctrl_z) {
            EXPECT_TRUE(same_line_modes(p.modes(), theirs)) << "the saved modes were put over them";
        } else {
            p.stty(theirs, c.on_master); // by the shell, while the program is stopped
        }
        p.shell_fg();
        ASSERT_TRUE(p.wait_for("\n " + pause_prompt));
        ASSERT_TRUE(p.wait_raw(true)) << "the continue did not take the pause up";
        EXPECT_EQ(p.modes().c_cc[VKILL], 0x0b) << "the pause took up stale modes";
        p.type("k");
    }
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_TRUE(same_line_modes(p.modes(), theirs)) << "the saved modes were put over them";

    ASSERT_TRUE(p.pause_from_menu());
    EXPECT_EQ(p.modes().c_cc[VKILL], 0x0b) << "the pause took up stale modes";
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_TRUE(same_line_modes(p.modes(), theirs)) << "stale modes came back";
    EXPECT_EQ(p.choose_exit(), exited(1));
}

INSTANTIATE_TEST_SUITE_P(
    stty, modes_set_meanwhile,
    testing::Values(stty_case{"then_a_key", false, then::key},
                    stty_case{"on_the_master_then_a_key", true, then::key},
                    stty_case{"then_a_stop_and_a_continue", false, then::ctrl_z},
                    stty_case{"while_stopped_by_sigstop", false, then::sigstop}),
    row_name());

// The pause's own modes but for the interrupt key (^X), set by someone else
// while the pause waits: they are the terminal's now, and stay after the key.
TEST(pause, its_modes_changed_meanwhile_are_the_terminals_and_stay) {
    pty_options options = piped_stdin("3\n6\n");
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    termios theirs = p.modes();
    theirs.c_cc[VINTR] = 0x18;
    p.stty(theirs);
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
    const termios after = p.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), 0u) << "the saved modes were put over them";
    EXPECT_EQ(after.c_cc[VINTR], 0x18);
    EXPECT_TRUE(same_line_modes(after, theirs));
}

// Modes set between two pauses that are just the pause's own: they are the
// terminal's then, so the second pause gives them back, and they stay at
// the exit; the first pause's saved modes do not come back.
TEST(pause, modes_like_its_own_set_between_two_pauses_are_the_terminals) {
    pty_options options = piped_stdin("3\n3\n6\n");
    options.keep_stdin_open = true;
    options.piped = "3\n";
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    const termios pauses = p.modes();
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    ASSERT_TRUE(p.wait_raw(false));
    p.stty(pauses);
    p.feed("3\n");
    ASSERT_TRUE(p.wait_for_pause());
    p.type("k");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.feed("6\n");
    EXPECT_EQ(p.next_status(), exited(1));
    EXPECT_TRUE(same_line_modes(p.modes(), pauses)) << "the first pause's saved modes came back";
}

TEST(pause, takes_the_terminal_as_a_pipeline_member_that_does_not_lead_its_group) {
    // cat cmds | slot_queue: the group is the pipeline's, led by cat. With
    // standard output the terminal, and in a file, where the pause shows its
    // own prompt on the terminal.
    for (bool to_file : {false, true}) {
        scratch_file out;
        pty_options options;
        options.pipeline_member = true;
        options.piped = "3\n3\n6\n";
        if (to_file)
            options.stdout_file = out.path();
        pty_run p(options);
        for (int pause = 1; pause <= 2; ++pause) {
            ASSERT_TRUE(p.wait_for(pause_prompt)) << pause << to_file;
            ASSERT_TRUE(p.wait_raw(true)) << pause << to_file;
            EXPECT_EQ(p.settle(200), "") << "the pause went on without a key";
            EXPECT_EQ(p.next_status(0), -1) << "ended without a key";
            p.type("k");
            if (!to_file) {
                ASSERT_TRUE(p.wait_for(menu_prompt)) << pause;
            }
        }
        EXPECT_EQ(p.next_status(), exited(1)) << to_file;
        EXPECT_TRUE(canonical_with_echo(p.modes())) << to_file;
        if (to_file) {
            p.settle(100);
            EXPECT_EQ(p.screen(), " " + pause_prompt + "\r\n " + pause_prompt + "\r\n");
        }
    }
}

TEST(pause, with_standard_output_on_another_terminal_prompts_and_reads_on_its_own) {
    pty_options options;
    options.stdout_other_terminal = true;
    pty_run p(options);
    const termios before = p.modes();
    auto other_has = [&](const std::string &text) {
        for (int tries = 0; tries < 100; ++tries)
            if (p.other_screen(50).find(text) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(other_has(menu_prompt));
    p.type("3\n");
    ASSERT_TRUE(p.wait_for(pause_prompt)) << "no prompt on the controlling terminal";
    ASSERT_TRUE(p.wait_raw(true));
    ASSERT_TRUE(other_has(pause_prompt)); // the dialogue's own
    p.type("k");
    ASSERT_TRUE(other_has(pause_prompt + "\r\n\r\n    ---")) << "no menu after the key";
    p.settle(100);
    // The typed line's echo, the pause's prompt and the end of its line.
    EXPECT_EQ(p.screen(), "3\r\n " + pause_prompt + "\r\n");
    EXPECT_TRUE(same_line_modes(p.modes(), before));
    EXPECT_EQ(p.choose_exit(), exited(1));
    std::string other = p.other_screen(50);
    EXPECT_EQ(other.find(pause_prompt), other.rfind(pause_prompt)) << "the prompt went to stdout";
}

TEST(pause, standard_error_closed_at_start_stays_closed) {
    if (!have_proc_fd())
        GTEST_SKIP() << "no /proc/<pid>/fd here to read the descriptors from";
    // Standard output a file that may hold the dialogue up to the first
    // pause: the menu after it fails, and its message, meant for standard
    // error, must not land on the terminal.
    scratch_file out;
    pty_options options;
    options.close_stderr = true;
    options.stdin_is_tty = false;
    options.piped = "3\n6\n";
    options.stdout_file = out.path();
    options.file_size_limit = menu_text.size() + empty_display.size() + continue_prompt.size();
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    std::vector<std::string> fds = descriptors(p.pid());
    EXPECT_FALSE(std::any_of(fds.begin(), fds.end(), [](const std::string &d) {
        return d.starts_with("2 ");
    })) << testing::PrintToString(fds);
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(2));
    p.settle(100);
    EXPECT_EQ(p.screen(), " " + pause_prompt + "\r\n") << "something else came to the terminal";
}

TEST(pause, after_a_stop_and_continue_the_prompts_line_is_ended_after_the_key) {
    // Two stops in one pause: the prompt once more for each.
    scratch_file out;
    pty_options options = piped_stdin("3\n6\n");
    options.stdout_file = out.path();
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    for (int stop = 1; stop <= 2; ++stop) {
        p.type("\x1a");
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        p.shell_fg();
        ASSERT_TRUE(p.wait_for("\n " + pause_prompt)) << stop;
        ASSERT_TRUE(p.wait_raw(true)) << stop;
    }
    p.type("k");
    EXPECT_EQ(p.next_status(), exited(1));
    p.settle(100);
    EXPECT_EQ(p.screen(), repeat(" " + pause_prompt + "\r\n", 3));
}

} // namespace
