#include "child.h"
#include "dialogue.h"
#include "queue_cases.h"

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
}

INSTANTIATE_TEST_SUITE_P(slot_ring, queue_dialogue, testing::ValuesIn(queue_dialogues),
                         [](const testing::TestParamInfo<dialogue> &param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(queue_dialogue, a_number_across_the_end_of_an_input_block) {
    // Input is read in blocks of 64 KiB: let the number start 1 to 6 bytes
    // before the end of the first block, and let blank space run across it.
    for (std::size_t before_end = 1; before_end <= 6; ++before_end) {
        piped_run r = run_piped(block_boundary_input(before_end), true);
        EXPECT_EQ(r.status, exited(1)) << before_end;
        std::vector<std::string> commands = commands_of(r.out);
        ASSERT_EQ(commands.size(), 3u) << before_end;
        EXPECT_EQ(commands.back(), block_boundary_display) << before_end;
    }
}

TEST(queue_dialogue, end_of_input_at_the_number_prompt_adds_nothing) {
    piped_run r = run_piped("1\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, menu_text + number_prompt + "\n");
}

} // namespace
