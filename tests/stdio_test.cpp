// Standard input and output of every kind (non-blocking, full, closed, gone,
// a directory, a terminal whose reads do not wait) and the edges of the
// number reader that only show through a real input.
#include "child.h"
#include "dialogue.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string failure(const char *stream, int error) {
    return std::string("slot_queue: ") + stream + ": " + std::strerror(error) + "\n";
}

// The status from waitpid of a program that a signal ended.
int killed_by(int sig) {
    return sig;
}

std::string contents(FILE *file) {
    std::string text;
    char buf[4096];
    ssize_t r;
    for (off_t at = 0; (r = pread(fileno(file), buf, sizeof buf, at)) > 0; at += r)
        text.append(buf, static_cast<std::size_t>(r));
    return text;
}

enum class source {
    file,
    late_nonblocking_pipe, // written only after a while, in pieces of three bytes
    directory,
};
enum class sink {
    pipe,
    late_nonblocking_pipe, // read only after a while
    dev_full,
    closed,
    reader_gone,
    file_of_menu_size, // a file that may not grow past the first menu
};
enum class transcript {
    as_blocking_run, // byte for byte what a run on plain pipes writes
    menu,            // the first menu alone
    unread,
};

struct descriptor_case {
    const char *name;
    source in;
    sink out;
    std::string input;
    bool ignore_sigpipe;
    int status; // as from waitpid
    std::string err;
    transcript expect;
};

NAMED_ROWS(descriptor_case);

struct outcome {
    std::string out, err;
    int status;
    // Standard output a pipe held full for half a second, where the fixture
    // loads: its writes that would have blocked, and its waits.
    long writes_blocked = -1;
    long waits = -1;
};

outcome run(const descriptor_case &c) {
    spawn_options options;
    options.ignore_sigpipe = c.ignore_sigpipe;
    FILE *err = temp_file();
    options.err = fileno(err);
    FILE *trace = nullptr;
    if (c.out == sink::late_nonblocking_pipe && pty_run::fixture_available()) {
        trace = temp_file();
        options.fixture = {"TRACE=1"};
        options.fixture_out = fileno(trace);
    }

    FILE *in_file = nullptr;
    int in_pipe[2] = {-1, -1};
    switch (c.in) {
    case source::file:
        in_file = temp_file();
        if (std::fputs(c.input.c_str(), in_file) < 0 || std::fflush(in_file) != 0)
            std::abort();
        std::rewind(in_file);
        options.in = fileno(in_file);
        break;
    case source::late_nonblocking_pipe:
        make_pipe(in_pipe);
        if (fcntl(in_pipe[0], F_SETFL, O_NONBLOCK) != 0)
            std::abort();
        options.in = in_pipe[0];
        break;
    case source::directory:
        options.in = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    }

    FILE *out_file = nullptr;
    int out_pipe[2] = {-1, -1};
    switch (c.out) {
    case sink::pipe:
    case sink::late_nonblocking_pipe:
    case sink::reader_gone:
        make_pipe(out_pipe);
        if (c.out == sink::late_nonblocking_pipe && fcntl(out_pipe[1], F_SETFL, O_NONBLOCK) != 0)
            std::abort();
        if (c.out == sink::reader_gone) {
            close(out_pipe[0]);
            out_pipe[0] = -1;
        }
        options.out = out_pipe[1];
        break;
    case sink::dev_full:
        options.out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case sink::closed:
        break;
    case sink::file_of_menu_size:
        out_file = temp_file();
        options.out = fileno(out_file);
        options.file_size_limit = menu_text.size();
        break;
    }

    signal(SIGPIPE, SIG_IGN);
    pid_t pid = spawn_program(options);
    if (!in_file && options.in >= 0)
        close(options.in);
    if (!out_file && options.out >= 0)
        close(options.out);

    if (c.in == source::late_nonblocking_pipe) {
        for (std::size_t at = 0; at < c.input.size(); at += 3) {
            usleep(50000);
            if (write(in_pipe[1], c.input.data() + at,
                      std::min<std::size_t>(3, c.input.size() - at)) <= 0)
                break;
        }
        close(in_pipe[1]);
    }
    outcome r;
    if (c.out == sink::late_nonblocking_pipe) {
        // Once the pipe is full (short of one write of the program's, at most
        // 4096 bytes), the program waits for room.
        int held = 0;
        for (int tries = 0; tries < 500 && held < 65536 - 4096; ++tries) {
            usleep(10000);
            if (ioctl(out_pipe[0], FIONREAD, &held) != 0)
                break;
        }
        usleep(500 * 1000);
    }
    if (out_pipe[0] >= 0)
        r.out = collect_output(pid, out_pipe[0]);
    r.status = wait_status(pid);
    if (out_file)
        r.out = contents(out_file);
    r.err = contents(err);
    if (trace) {
        std::vector<std::string> calls = fixture_lines(trace);
        auto count = [&](const std::string &prefix) {
            return std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string &l) { return l.starts_with(prefix); });
        };
        r.writes_blocked = count("write -1 " + std::to_string(EAGAIN));
        r.waits = count("poll ") + count("select "); // select on macOS
    }
    for (FILE *f : {err, in_file, out_file, trace})
        if (f)
            std::fclose(f);
    return r;
}

class descriptors : public testing::TestWithParam<descriptor_case> {};

TEST_P(descriptors, lose_nothing_and_report_every_failure) {
    const descriptor_case &c = GetParam();
    if (c.out == sink::dev_full && access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    outcome r = run(c);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err) << "standard error holds exactly the message, if any";
    switch (c.expect) {
    case transcript::as_blocking_run: {
        piped_run blocking = run_piped(c.input);
        ASSERT_EQ(blocking.status, exited(1));
        EXPECT_EQ(r.out.size(), blocking.out.size());
        EXPECT_TRUE(r.out == blocking.out);
        break;
    }
    case transcript::menu:
        EXPECT_EQ(r.out, menu_text);
        break;
    case transcript::unread:
        break;
    }
    if (c.out == sink::late_nonblocking_pipe) {
        EXPECT_GT(r.out.size(), std::size_t{65536}) << "too little to fill the pipe";
        // Each write that would block is followed by a wait for room: a wait
        // that spins writes without end, however busy the machine is.
        if (r.writes_blocked >= 0) {
            EXPECT_GE(r.writes_blocked, 1) << "the pipe was never full";
            EXPECT_LE(r.writes_blocked, r.waits + 1) << "the wait for room spins";
        }
    }
}

const std::string short_dialogue = "3\n1\n5\n6\n";

INSTANTIATE_TEST_SUITE_P(
    standard_streams, descriptors,
    testing::Values(
        // Pieces of three bytes split "-0x1A" over three reads.
        descriptor_case{"nonblocking_input_written_late", source::late_nonblocking_pipe, sink::pipe,
                        "1\n-0x1A\n3\n2\n6\n", false, exited(1), "", transcript::as_blocking_run},
        descriptor_case{"nonblocking_output_read_late", source::file, sink::late_nonblocking_pipe,
                        repeat("3\n", 500) + "6\n", false, exited(1), "",
                        transcript::as_blocking_run},
        descriptor_case{"output_to_dev_full", source::file, sink::dev_full, short_dialogue, false,
                        exited(2), failure("standard output", ENOSPC), transcript::unread},
        descriptor_case{"output_closed", source::file, sink::closed, short_dialogue, false,
                        exited(2), failure("standard output", EBADF), transcript::unread},
        descriptor_case{"reader_gone_with_sigpipe_ignored", source::file, sink::reader_gone,
                        short_dialogue, true, exited(2), failure("standard output", EPIPE),
                        transcript::unread},
        descriptor_case{"reader_gone_with_sigpipe_at_default", source::file, sink::reader_gone,
                        short_dialogue, false, killed_by(SIGPIPE), "", transcript::unread},
        descriptor_case{"input_a_directory", source::directory, sink::pipe, "", false, exited(2),
                        failure("standard input", EISDIR), transcript::menu},
        // The end of input is met; its line end is the write that fails.
        descriptor_case{"line_end_at_the_end_of_input_not_written", source::file,
                        sink::file_of_menu_size, "", false, exited(2),
                        failure("standard output", EFBIG), transcript::menu}),
    row_name());

// Standard input the terminal, whose reads return at once with nothing typed:
// the program waits for what is typed, and its wait does not read again and again.
TEST(terminal_input, waits_at_the_menu_when_reads_do_not_wait) {
    for (bool nonblocking : {true, false}) {
        pty_options options;
        options.nonblocking_tty = nonblocking;
        options.tty_vmin_0 = !nonblocking;
        // Where the fixture loads, its trace counts the reads at the menu.
        const bool counted = pty_run::fixture_available();
        if (counted)
            options.fixture = {"TRACE=1"};
        pty_run p(options);
        ASSERT_TRUE(p.wait_for(menu_prompt)) << nonblocking;
        EXPECT_EQ(p.settle(300), "") << nonblocking;
        EXPECT_EQ(p.next_status(0), -1) << "ended at the menu; nonblocking " << nonblocking;
        if (counted) {
            // The wait for a line at the menu reads once, then sleeps: a wait
            // that spins reads without end, however busy the machine is.
            auto reads = [&p] {
                const std::vector<std::string> &calls = p.calls(0);
                return std::count_if(calls.begin(), calls.end(), [](const std::string &c) {
                    return c.starts_with("read@tty ");
                });
            };
            EXPECT_LE(reads(), 2) << "nonblocking " << nonblocking;
            p.settle(500);
            EXPECT_LE(reads(), 2) << "the wait spins; nonblocking " << nonblocking;
        }
        p.type("1\n5\n");
        ASSERT_TRUE(p.wait_for("5  <--- Front  <--- Rear")) << nonblocking;
        ASSERT_TRUE(p.wait_for(pause_prompt)) << nonblocking;
        ASSERT_TRUE(p.wait_raw(true)) << nonblocking;
        p.type("x");
        ASSERT_TRUE(p.wait_for(menu_prompt)) << nonblocking;
        p.type("3\n");
        ASSERT_TRUE(p.wait_for("5  <--- Front  <--- Rear")) << nonblocking;
        ASSERT_TRUE(p.wait_for(pause_prompt)) << nonblocking;
        ASSERT_TRUE(p.wait_raw(true)) << nonblocking;
        p.type("x");
        ASSERT_TRUE(p.wait_for(menu_prompt)) << nonblocking;
        EXPECT_EQ(p.choose_exit(), exited(1)) << nonblocking;
    }
}

TEST(terminal_input, a_number_typed_across_several_reads_is_one_number) {
    pty_run p;
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("1\n");
    ASSERT_TRUE(p.wait_for(number_prompt));
    // Ctrl-D hands over what the line holds so far; the number goes on.
    p.type("-4\x04");
    EXPECT_EQ(p.settle(200).find("Display"), std::string::npos);
    p.type("2\x04");
    EXPECT_EQ(p.settle(200).find("Display"), std::string::npos);
    p.type("7\n");
    ASSERT_TRUE(p.wait_for("-427  <--- Front  <--- Rear"));
    ASSERT_TRUE(p.wait_for_pause());
    p.type("x");
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.choose_exit(), exited(1));
}

TEST(terminal_input, after_the_end_of_input_the_program_never_reads_again) {
    pty_run p;
    ASSERT_TRUE(p.wait_for(menu_prompt));
    p.type("3\x04");
    EXPECT_EQ(p.settle(200).find("Display"), std::string::npos) << "3 could still go on";
    // Ctrl-D on an empty line: the end of input, and 3 is the choice.
    p.type("\x04");
    ASSERT_TRUE(p.wait_for("Display"));
    ASSERT_TRUE(p.wait_for_pause());
    p.type("x");
    // The next menu meets the end of input without asking the terminal again.
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_EQ(p.next_status(), exited(1));
}

TEST(number_reader, white_space_is_space_and_tab_to_carriage_return) {
    const std::string display_run = run_piped("3\n6\n").out;
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        piped_run r = run_piped(std::string(1, c) + "3\n6\n");
        EXPECT_EQ(r.status, exited(1)) << int{c};
        EXPECT_EQ(r.out, display_run) << int{c};
    }
    // The neighbours of that range, and others, are text: the line runs nothing.
    for (char c : {'\0', '\b', '\x0e', '\x1f', '\x7f', '\xa0'}) {
        piped_run r = run_piped(std::string(1, c) + "3\n6\n");
        EXPECT_EQ(r.status, exited(1)) << int{c};
        EXPECT_EQ(commands_of(r.out), std::vector<std::string>{""}) << int{c};
    }
}

TEST(number_reader, a_text_line_is_passed_over_across_input_blocks) {
    // From a file every block is 64 KiB, so each "3" below starts a block;
    // all of it belongs to the text line and must run nothing.
    const std::string line =
        "x" + std::string(65535, 'a') + "3" + std::string(65535, 'b') + "3 " + "3\n";
    const std::vector<std::string> expected = commands_of(run_piped("x\n2\n6\n").out);
    ASSERT_EQ(expected.size(), 2u);
    for (bool from_file : {true, false}) {
        piped_run r = run_piped(line + "2\n6\n", from_file);
        EXPECT_EQ(r.status, exited(1)) << from_file;
        EXPECT_EQ(commands_of(r.out), expected) << from_file;
    }
}

TEST(number_reader, extremes_of_the_32_bit_range_are_written_exactly) {
    piped_run r =
        run_piped("1\n-2147483648\n1\n2147483647\n1\n-99999999999\n1 0x7fffffffff\n3\n6\n");
    EXPECT_EQ(r.status, exited(1));
    std::vector<std::string> commands = commands_of(r.out);
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands.back(), "\n--------------->> Display \n\n"
                               "  -2147483648  <--- Front\n"
                               "  2147483647\n"
                               "  -2147483648\n"
                               "  2147483647  <--- Rear\n"
                               "  0\n  0\n  0\n  0\n  0\n");
}

TEST(harness, a_program_that_keeps_writing_is_stopped_at_the_output_cap) {
    auto started = std::chrono::steady_clock::now();
    piped_run r = run_piped(repeat("3\n", 40000) + "6\n"); // about 10 MB of output
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, killed_by(SIGKILL));
    EXPECT_GE(r.out.size(), max_output);
    EXPECT_LE(r.out.size(), max_output + 65536);
    EXPECT_LT(took, std::chrono::seconds(5));
}

} // namespace

namespace {

// `text` with every line end as a terminal shows it.
std::string on_a_terminal(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Standard output the terminal, whose screen nobody reads for a while: the
// program blocks writing, and its writes come out short. Read at last, the
// screen holds the dialogue exactly.
struct short_write_case {
    const char *name;
    bool stop_while_blocked; // a Ctrl-Z's SIGTSTP, then a continue
    bool fixture_shortens;   // the call fixture halves some writes
};

NAMED_ROWS(short_write_case);

class short_writes : public testing::TestWithParam<short_write_case> {};

TEST_P(short_writes, lose_nothing_and_double_nothing) {
    const short_write_case &c = GetParam();
    if (c.fixture_shortens && !pty_run::fixture_available())
        GTEST_SKIP() << "the loader here cannot preload the call fixture";
    constexpr int commands = 600; // some 190 kB on the screen
    pty_options options = piped_stdin(repeat("3\n", commands) + "6\n");
    if (c.fixture_shortens)
        for (int n = 20; n < 2000; n += 37)
            options.fixture.push_back(short_at("write@tty", n));
    pty_run p(options);
    ASSERT_TRUE(p.wait_for_pause());
    p.type(std::string(commands, 'k')); // every pause's key, typed ahead
    usleep(300000);                     // the screen fills up, the program blocks
    EXPECT_EQ(p.next_status(0), -1) << "the screen took it all: nothing blocked";
    if (c.stop_while_blocked) {
        p.kill_program(SIGTSTP);
        int status = p.next_status();
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        p.shell_fg();
    }
    int status = -1;
    for (int tries = 0; tries < 100 && status == -1; ++tries) {
        p.settle(50);
        status = p.next_status(0);
    }
    EXPECT_EQ(status, exited(1));
    p.settle(100);
    const std::string &screen = p.screen();
    const std::string expected = on_a_terminal(run_piped(options.piped).out);
    EXPECT_EQ(screen.size(), expected.size());
    EXPECT_TRUE(screen == expected)
        << "first difference at "
        << std::mismatch(screen.begin(), screen.end(), expected.begin(), expected.end()).first -
               screen.begin();
}

INSTANTIATE_TEST_SUITE_P(terminal_output, short_writes,
                         testing::Values(short_write_case{"a_stop_while_blocked", true, false},
                                         short_write_case{"halved_by_the_fixture", false, true}),
                         row_name());

// Reads `from` until `text` has come, for at most `ms`.
bool read_until(int from, std::string &out, const std::string &text, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{from, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buf[4096];
        ssize_t r = read(from, buf, sizeof buf);
        if (r <= 0)
            return false;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return true;
}

// Input that comes in three writes, 0.3 s apart, to a program with no
// controlling terminal: its reads get each write alone, and the bytes of
// the last read sit where longer reads left other bytes before. Passing over
// the rest of "x" looks only at the bytes read: the dialogue is that of the
// three read at once.
TEST(interactive_input, a_line_passed_over_across_reads_is_that_lines_alone) {
    const std::string parts[] = {repeat("3\n", 4), "1\nx", "\n6\n"};
    int in[2], out[2];
    make_pipe(in);
    make_pipe(out);
    spawn_options options;
    options.in = in[0];
    options.out = out[1];
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = spawn_program(options);
    close(in[0]);
    close(out[1]);
    for (const std::string &part : parts) {
        ASSERT_EQ(write(in[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
        usleep(300 * 1000);
    }
    close(in[1]);
    std::string got = collect_output(pid, out[0]);
    EXPECT_EQ(wait_status(pid), exited(1));
    EXPECT_EQ(got, run_piped(parts[0] + parts[1] + parts[2]).out);
}

TEST(interactive_input, nonblocking_and_fed_line_by_line_neither_hangs_nor_spins) {
    int in[2], out[2];
    make_pipe(in);
    make_pipe(out);
    ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
    spawn_options options;
    options.in = in[0];
    options.out = out[1];
    // Its calls, where the fixture loads: a wait that spins makes reads and
    // polls without end, however busy the machine is.
    std::FILE *trace = pty_run::fixture_available() ? temp_file() : nullptr;
    if (trace) {
        options.fixture = {"TRACE=1"};
        options.fixture_out = fileno(trace);
    }
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = spawn_program(options);
    close(in[0]);
    close(out[1]);
    // Each line only once the program has answered the last, with a while
    // between in which it waits with nothing to read.
    const std::pair<std::string, std::string> dialogue[] = {{"", menu_prompt},
                                                            {"1\n", number_prompt},
                                                            {"5\n", menu_prompt},
                                                            {"3\n", "  5  <--- Front  <--- Rear"},
                                                            {"2\n", menu_prompt}};
    std::string got;
    for (const auto &[line, answer] : dialogue) {
        if (!line.empty()) {
            ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        }
        ASSERT_TRUE(read_until(out[0], got, answer, answer_ms)) << "no answer to " << line;
        usleep(200000);
    }
    ASSERT_EQ(write(in[1], "6\n", 2), 2);
    close(in[1]);
    std::string rest = collect_output(pid, out[0]);
    EXPECT_EQ(wait_status(pid), exited(1));
    EXPECT_EQ(got + rest, run_piped("1\n5\n3\n2\n6\n").out);
    if (!trace)
        GTEST_SKIP() << "the loader here cannot preload the call fixture: no count of the waits";
    // Five lines, each after a wait: per line a read that finds nothing, a
    // wait (poll, or select on macOS), and the read of the line; the last
    // read finds the end.
    std::vector<std::string> calls = fixture_lines(trace);
    std::fclose(trace);
    auto count = [&](const std::string &prefix) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string &c) { return c.starts_with(prefix); });
    };
    const long waits = count("poll ") + count("select ");
    EXPECT_LE(count("read "), 12) << testing::PrintToString(calls);
    EXPECT_LE(waits, 6) << testing::PrintToString(calls);
    EXPECT_GE(waits, 1) << "the program never waited: " << testing::PrintToString(calls);
}

} // namespace
