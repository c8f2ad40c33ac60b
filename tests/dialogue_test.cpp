// The dialogue through standard input and output, with no terminal.
#include "child.h"
#include "dialogue_tests.h"

#include <gtest/gtest.h>

namespace {

TEST(queue_dialogue, end_of_input_at_the_number_prompt_adds_nothing) {
    piped_run r = run_piped("1\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, menu_text + number_prompt + "\n");
}

} // namespace
