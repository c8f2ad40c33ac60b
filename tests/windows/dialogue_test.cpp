// The dialogue of slot_queue.exe, byte for byte, through the tables the POSIX
// suite runs: standard input from a file, no console, so no pause waits.
#include "../menu_cases.h"
#include "../queue_cases.h"
#include "program.h"

#include <gtest/gtest.h>

namespace {

class queue_dialogue : public testing::TestWithParam<dialogue> {};

TEST_P(queue_dialogue, leaves_these_slots_and_messages) {
    const dialogue &d = GetParam();
    piped_run r = run_piped(d.input + "6\n");
    EXPECT_EQ(r.status, exited(1));
    std::vector<std::string> commands = commands_of(r.out);
    ASSERT_GE(commands.size(), d.last.size());
    std::vector<std::string> tail(commands.end() - static_cast<long>(d.last.size()),
                                  commands.end());
    EXPECT_EQ(tail, d.last);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(slot_ring, queue_dialogue, testing::ValuesIn(queue_dialogues),
                         [](const testing::TestParamInfo<dialogue> &param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(queue_dialogue, a_number_across_the_end_of_an_input_block) {
    for (std::size_t before_end = 1; before_end <= 6; ++before_end) {
        piped_run r = run_piped(block_boundary_input(before_end));
        EXPECT_EQ(r.status, exited(1)) << before_end;
        std::vector<std::string> commands = commands_of(r.out);
        ASSERT_EQ(commands.size(), 3u) << before_end;
        EXPECT_EQ(commands.back(), block_boundary_display) << before_end;
    }
}

class menu_transcript : public testing::TestWithParam<transcript_case> {};

TEST_P(menu_transcript, byte_for_byte_with_status_1) {
    const transcript_case &c = GetParam();
    piped_run r = run_piped(c.input);
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(menu, menu_transcript, testing::ValuesIn(menu_transcripts),
                         [](const testing::TestParamInfo<transcript_case> &param_info) {
                             return std::string(param_info.param.name);
                         });

class menu_choice : public testing::TestWithParam<choices_case> {};

TEST_P(menu_choice, runs_these_commands) {
    const choices_case &c = GetParam();
    piped_run r = run_piped(c.input);
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(commands_of(r.out), c.commands);
}

INSTANTIATE_TEST_SUITE_P(menu, menu_choice, testing::ValuesIn(menu_choices),
                         [](const testing::TestParamInfo<choices_case> &param_info) {
                             return std::string(param_info.param.name);
                         });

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
