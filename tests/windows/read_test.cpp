// The read of standard input on Windows, with the console's answers given in
// place of the C runtime's _read: what the console does that wine does not
// (a read aborted by Ctrl-C) and what it does for every reader (Ctrl-Z).
#include "../rows.h"
#include "console/windows/read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// One answer of the lowest read: the bytes it gives, else its result with
// the error it leaves (0: none set) and its errno.
struct answer {
    std::string bytes;
    int result = 0;
    DWORD error = 0;
    int errno_value = 0;
};

std::vector<answer> answers;
std::size_t calls = 0;

int scripted_read(int, void *bytes, unsigned int n) {
    if (calls == answers.size())
        return -99; // read once too often
    const answer &a = answers[calls++];
    if (a.error != 0)
        SetLastError(a.error);
    if (a.errno_value != 0)
        errno = a.errno_value;
    if (a.bytes.empty())
        return a.result;
    std::size_t take = a.bytes.size() < n ? a.bytes.size() : n;
    std::memcpy(bytes, a.bytes.data(), take);
    return static_cast<int>(take);
}

struct read_case {
    const char *name;
    bool console;
    DWORD error_before; // left by an earlier call of the program
    std::vector<answer> answers;
    std::ptrdiff_t result; // of read_through
    std::string bytes;     // what it gave
};

NAMED_ROWS(read_case);

class read_through_case : public testing::TestWithParam<read_case> {};

TEST_P(read_through_case, gives_what_the_input_holds) {
    const read_case &c = GetParam();
    answers = c.answers;
    calls = 0;
    char buf[64] = {};
    SetLastError(c.error_before);
    std::ptrdiff_t r = read_through(scripted_read, 0, buf, sizeof buf, c.console);
    EXPECT_EQ(r, c.result);
    if (r > 0) {
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(r)), c.bytes);
    }
    EXPECT_EQ(calls, answers.size()) << "reads made";
}

const answer aborted{"", 0, ERROR_OPERATION_ABORTED};
const answer end_of_input{"", 0};

INSTANTIATE_TEST_SUITE_P(
    windows, read_through_case,
    testing::Values(
        read_case{"a_read_aborted_by_ctrl_c_is_read_again",
                  true,
                  0,
                  {aborted, aborted, {"6\r\n"}},
                  3,
                  "6\r\n"},
        read_case{"an_abort_code_left_from_before_is_no_abort",
                  true,
                  ERROR_OPERATION_ABORTED,
                  {end_of_input},
                  0,
                  ""},
        read_case{
            "a_console_line_that_starts_with_ctrl_z_is_the_end", true, 0, {{"\x1a\r\n"}}, 0, ""},
        read_case{"a_console_line_with_ctrl_z_after_its_start_is_a_line",
                  true,
                  0,
                  {{"3\x1a\r\n"}},
                  4,
                  "3\x1a\r\n"},
        read_case{"a_ctrl_z_from_a_file_or_pipe_is_a_byte", false, 0, {{"\x1a\n"}}, 2, "\x1a\n"},
        read_case{
            "an_interrupted_read_is_read_again", false, 0, {{"", -1, 0, EINTR}, {"3\n"}}, 2, "3\n"},
        read_case{"a_failed_read_fails", true, 0, {{"", -1, ERROR_ACCESS_DENIED, EBADF}}, -1, ""}),
    row_name());

} // namespace
