/*
 * Each case is one run_piped call on an input from the shared tables, so a new dialogue needs only
 * a new table row; the first suite compares the raw output, the second what commands_of makes of
 * it.
 */
#include "child.h"
#include "dialogue.h"
#include "menu_cases.h"

#include <gtest/gtest.h>

namespace {

class menu_transcript : public testing::TestWithParam<transcript_case> {};

TEST_P(menu_transcript, byte_for_byte_with_status_1) {
    const transcript_case &c = GetParam();
    piped_run r = run_piped(c.input);
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(menu, menu_transcript, testing::ValuesIn(menu_transcripts),
                         [](const testing::TestParamInfo<transcript_case> &param_info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // no name twice in one table.
                             return std::string(param_info.param.name);
                         });

class menu_choice : public testing::TestWithParam<choices_case> {};

TEST_P(menu_choice, runs_these_commands) {
    const choices_case &c = GetParam();
    piped_run r = run_piped(c.input);
    EXPECT_EQ(r.status, exited(1));
    // The closing 6 has no entry of its own: eight input lines, 4 to 6, give seven empty strings.
    EXPECT_EQ(commands_of(r.out), c.commands);
}

INSTANTIATE_TEST_SUITE_P(menu, menu_choice, testing::ValuesIn(menu_choices),
                         [](const testing::TestParamInfo<choices_case> &param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
