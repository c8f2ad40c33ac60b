/*
 * Feeds menu commands to the program through run_piped and compares what it wrote, character for
 * character, with expected text. Input is put together by add and adds, and the expected displays
 * by show. The parameterized test runs one dialogue at a time, cuts the output into one piece per
 * command and checks only the last pieces, so earlier commands just bring the slots into position.
 * Two plain tests cover what a table row cannot: a number split between input blocks, and input
 * that ends without the closing 6.
 */
#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The display of the nine slots, given as "v1 v2 ... v9", with the markers.
std::string show(const std::string &slots, int front, int rear) {
    // Values are split at blank space, so their count matters: with fewer than nine, the remaining
    // slots come out as two spaces and no number.
    std::istringstream values(slots);
    std::string out = "\n--------------->> Display \n\n";
    for (int slot = 1; slot <= 9; ++slot) {
        std::string v;
        values >> v;
        out += "  " + v;
        if (slot == front)
            out += "  <--- Front";
        // Not an else: when front and rear meet, one line carries both markers, Front first. A
        // rear of 0 matches no slot, which is how delete_at_start expects a display without a Rear
        // marker.
        if (slot == rear)
            out += "  <--- Rear";
        out += "\n";
    }
    return out;
}

const std::string full = "Qeue is FULL!";
const std::string empty = "Qeue is EMPETY!";

std::string add(int x) {
    return "1\n" + std::to_string(x) + "\n";
}

// Both ends are included: adds(31, 33) queues 31, 32 and 33. If from is greater than to, the
// result is empty.
std::string adds(int from, int to) {
    std::string s;
    for (int x = from; x <= to; ++x)
        s += add(x);
    return s;
}

struct dialogue {
    const char *name;
    std::string input;             // the commands, before the closing 6
    std::vector<std::string> last; // what the last commands wrote, in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// dialogue; failures then show the name instead of the raw bytes of the struct.
void PrintTo(const dialogue &d, std::ostream *os) {
    *os << d.name;
}

class queue_dialogue : public testing::TestWithParam<dialogue> {};

TEST_P(queue_dialogue, leaves_these_slots_and_messages) {
    const dialogue &d = GetParam();
    piped_run r = run_piped(d.input + "6\n");
    EXPECT_EQ(r.status, exited(1));
    std::vector<std::string> commands = commands_of(r.out);
    // Must stay fatal: with fewer pieces than expected, the subtraction below would step before
    // the beginning of the vector.
    ASSERT_GE(commands.size(), d.last.size());
    std::vector<std::string> tail(commands.end() - static_cast<long>(d.last.size()),
                                  commands.end());
    EXPECT_EQ(tail, d.last);
}

const std::string nine = "1 2 3 4 5 6 7 8 9";

// A slot holding 0 counts as free, and several rows rest on that. In the locking row, 0 and 1 to 8
// fill slots 1 to 9, and the second 0 wraps into slot 1, leaving front and rear both at 1. Every
// later add is refused because slot 2 holds 1, and every delete because slot 1 holds 0.
INSTANTIATE_TEST_SUITE_P(
    slot_ring, queue_dialogue,
    testing::Values(
        dialogue{"first_add", add(5), {number_prompt + show("5 0 0 0 0 0 0 0 0", 1, 1)}},
        dialogue{"delete_at_start", "2\n", {empty + show("0 0 0 0 0 0 0 0 0", 1, 0)}},
        dialogue{"nine_adds_then_a_tenth_refused_without_display",
                 adds(1, 9) + add(10) + "3\n",
                 {number_prompt + show(nine, 1, 9), number_prompt + full, show(nine, 1, 9)}},
        dialogue{"rear_wraps_then_the_next_add_is_refused_with_display",
                 adds(1, 9) + "2\n" + add(10) + add(11),
                 {show("0 2 3 4 5 6 7 8 9", 2, 9), number_prompt + show("10 2 3 4 5 6 7 8 9", 2, 1),
                  number_prompt + full + show("10 2 3 4 5 6 7 8 9", 2, 1)}},
        dialogue{"nine_adds_nine_deletes_then_one_more_of_each",
                 adds(1, 9) + repeat("2\n", 8) + "2\n2\n" + add(5) + "2\n",
                 {show("0 0 0 0 0 0 0 0 9", 9, 9), show("0 0 0 0 0 0 0 0 0", 1, 9),
                  empty + show("0 0 0 0 0 0 0 0 0", 1, 9),
                  number_prompt + show("5 0 0 0 0 0 0 0 0", 1, 1),
                  show("0 0 0 0 0 0 0 0 0", 2, 1)}},
        dialogue{"numbers_leave_in_the_order_they_came",
                 adds(31, 33) + "2\n2\n",
                 {show("0 32 33 0 0 0 0 0 0", 2, 3), show("0 0 33 0 0 0 0 0 0", 3, 3)}},
        dialogue{"negative_numbers",
                 add(-7) + add(-2147483647) + "2\n",
                 {number_prompt + show("-7 -2147483647 0 0 0 0 0 0 0", 1, 2),
                  show("0 -2147483647 0 0 0 0 0 0 0", 2, 2)}},
        dialogue{"an_added_0_stops_deletes",
                 add(0) + add(5) + "2\n",
                 {number_prompt + show("0 5 0 0 0 0 0 0 0", 1, 2),
                  empty + show("0 5 0 0 0 0 0 0 0", 1, 2)}},
        dialogue{"an_add_wraps_into_an_added_0_and_leaves_first",
                 add(0) + add(5) + adds(3, 9) + add(42) + "2\n2\n",
                 {number_prompt + show("0 5 3 4 5 6 7 8 9", 1, 9),
                  number_prompt + show("42 5 3 4 5 6 7 8 9", 1, 1), show("0 5 3 4 5 6 7 8 9", 2, 1),
                  show("0 0 3 4 5 6 7 8 9", 3, 1)}},
        dialogue{"an_added_0_in_slot_9_does_not_make_room",
                 adds(1, 8) + add(0) + add(99) + "3\n",
                 {number_prompt + show("1 2 3 4 5 6 7 8 0", 1, 9), number_prompt + full,
                  show("1 2 3 4 5 6 7 8 0", 1, 9)}},
        dialogue{"0_eight_numbers_and_0_lock_the_queue",
                 add(0) + adds(1, 8) + add(0) + add(5) + "2\n" + add(6) + "2\n",
                 {number_prompt + show("0 1 2 3 4 5 6 7 8", 1, 1),
                  number_prompt + full + show("0 1 2 3 4 5 6 7 8", 1, 1),
                  empty + show("0 1 2 3 4 5 6 7 8", 1, 1),
                  number_prompt + full + show("0 1 2 3 4 5 6 7 8", 1, 1),
                  empty + show("0 1 2 3 4 5 6 7 8", 1, 1)}},
        // Input forms at the number prompt.
        dialogue{"number_on_the_menu_line",
                 "1 42\n",
                 {number_prompt + show("42 0 0 0 0 0 0 0 0", 1, 1)}},
        dialogue{"number_forms",
                 add(5) + "1\n0x1A\n1\n017\n1\n-0\n",
                 {number_prompt + show("5 26 15 0 0 0 0 0 0", 1, 4)}},
        dialogue{"text_after_a_number_is_the_next_read",
                 "1\n12abc\n3\n",
                 {number_prompt + show("12 0 0 0 0 0 0 0 0", 1, 1), "",
                  show("12 0 0 0 0 0 0 0 0", 1, 1)}},
        dialogue{"not_a_number_adds_nothing",
                 add(8) + "1\nabc 9\n1\n-\n1\n0x\n3\n",
                 {number_prompt + "Not a number!", number_prompt + "Not a number!",
                  number_prompt + "Not a number!", show("8 0 0 0 0 0 0 0 0", 1, 1)}}),
    [](const testing::TestParamInfo<dialogue> &param_info) {
        // The name becomes part of the test's name, so each must be unique and made of letters,
        // digits and underscores only.
        return std::string(param_info.param.name);
    });

TEST(queue_dialogue, a_number_across_the_end_of_an_input_block) {
    // Input is read in blocks of 64 KiB: let the number start 1 to 6 bytes
    // before the end of the first block, and let blank space run across it.
    for (std::size_t before_end = 1; before_end <= 6; ++before_end) {
        // The "1\n" and the spaces fill 65536 - before_end bytes. With 1, only the minus sign
        // falls in the first block; with 6, "-0x1A\n" just fits.
        std::string input = "1\n" + std::string(65536 - 2 - before_end, ' ') + "-0x1A\n" +
                            std::string(65536, '\n') + "1 017\n3\n6\n";
        piped_run r = run_piped(input, true);
        EXPECT_EQ(r.status, exited(1)) << before_end;
        std::vector<std::string> commands = commands_of(r.out);
        // Two adds and one display; the closing 6 yields no piece. A number torn at the block's
        // end would change this count or the slots below.
        ASSERT_EQ(commands.size(), 3u) << before_end;
        EXPECT_EQ(commands.back(), show("-26 15 0 0 0 0 0 0 0", 1, 2)) << before_end;
    }
}

// Without a closing 6 the program still exits with 1, and after the prompt it writes only a line
// end: no message, display or second menu.
TEST(queue_dialogue, end_of_input_at_the_number_prompt_adds_nothing) {
    piped_run r = run_piped("1\n");
    EXPECT_EQ(r.status, exited(1));
    EXPECT_EQ(r.out, menu_text + number_prompt + "\n");
}

} // namespace
