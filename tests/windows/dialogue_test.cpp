// The dialogue of slot_queue.exe, byte for byte, through the tables the POSIX
// suite runs: standard input from a file, no console, so no pause waits.
#include "program.h"

#include "../dialogue_tests.h"

#include <gtest/gtest.h>

namespace {

// Line ends written as "\r\n" (the C runtime's text mode) or read as such
// would show here: "\r\n" in the input is white space before a number, and
// the output holds no "\r".
TEST(binary_mode, no_carriage_return_in_and_none_out) {
    piped_run r = run_piped("1\r\n7\r\n3\r\n6\r\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    std::vector<std::string> commands = commands_of(r.out);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.back(), show("7 0 0 0 0 0 0 0 0", 1, 1));
}

// In text mode the C runtime takes a Ctrl-Z as the end of a file.
TEST(binary_mode, a_ctrl_z_in_the_input_is_no_end) {
    piped_run r = run_piped("\x1a\n3\n6\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(commands_of(r.out), (std::vector<std::string>{"", empty_display}));
}

} // namespace
