// The dialogue's tests, shared by the POSIX suite and the Windows driver: the
// tables of menu_cases.h and queue_cases.h, each run byte for byte through the
// harness of the file that includes this one (piped_run, run_piped, exited).
#pragma once

#include "dialogue.h"
#include "menu_cases.h"
#include "queue_cases.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class menu_transcript : public testing::TestWithParam<transcript_case> {};

TEST_P(menu_transcript, byte_for_byte_with_status_1) {
    const transcript_case &c = GetParam();
    piped_run r = run_piped(c.input);
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(menu, menu_transcript, testing::ValuesIn(menu_transcripts), row_name());

class menu_choice : public testing::TestWithParam<choices_case> {};

TEST_P(menu_choice, runs_these_commands) {
    const choices_case &c = GetParam();
    piped_run r = run_piped(c.input);
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(commands_of(r.out), c.commands);
}

INSTANTIATE_TEST_SUITE_P(menu, menu_choice, testing::ValuesIn(menu_choices), row_name());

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
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << "a line end is the single newline";
}

INSTANTIATE_TEST_SUITE_P(slot_ring, queue_dialogue, testing::ValuesIn(queue_dialogues), row_name());

TEST(queue_dialogue, a_number_across_the_end_of_an_input_block) {
    // Input is read in blocks of 64 KiB: let the number start 1 to 6 bytes
    // before the end of the first block, and let blank space run across it.
    // From a file, every read but the last gets a whole block.
    for (std::size_t before_end = 1; before_end <= 6; ++before_end) {
        piped_run r = run_piped(block_boundary_input(before_end), true);
        EXPECT_EQ(r.status, exited(1)) << before_end;
        std::vector<std::string> commands = commands_of(r.out);
        ASSERT_EQ(commands.size(), 3u) << before_end;
        EXPECT_EQ(commands.back(), block_boundary_display) << before_end;
    }
}
