// The queue's dialogues, shared by the POSIX suite and the Windows driver: the
// commands of each and what its last commands wrote, cut out of the
// transcript by commands_of.
#pragma once

#include "console/internal.h"
#include "dialogue.h"
#include "rows.h"

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The display of the nine slots, given as "v1 v2 ... v9", with the markers.
inline std::string show(const std::string &slots, int front, int rear) {
    std::istringstream values(slots);
    std::string out = "\n--------------->> Display \n\n";
    for (int slot = 1; slot <= 9; ++slot) {
        std::string v;
        values >> v;
        out += "  " + v;
        if (slot == front)
            out += "  <--- Front";
        if (slot == rear)
            out += "  <--- Rear";
        out += "\n";
    }
    return out;
}

inline const std::string full = "Qeue is FULL!";
inline const std::string empty = "Qeue is EMPETY!";

inline std::string add(int x) {
    return "1\n" + std::to_string(x) + "\n";
}

inline std::string adds(int from, int to) {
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

NAMED_ROWS(dialogue);

inline const std::string nine = "1 2 3 4 5 6 7 8 9";

// The dialogues of the queue: the commands, and what the last of them wrote.
inline const std::vector<dialogue> queue_dialogues = {
    dialogue{"first_add", add(5), {number_prompt + show("5 0 0 0 0 0 0 0 0", 1, 1)}},
    // The byte after a number is not taken with it: "5-3" adds 5, and the
    // next choice is -3, which runs nothing, not 3.
    dialogue{"the_byte_after_a_number_is_the_next_reads",
             "1\n5-3\n",
             {number_prompt + show("5 0 0 0 0 0 0 0 0", 1, 1), ""}},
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
              number_prompt + show("5 0 0 0 0 0 0 0 0", 1, 1), show("0 0 0 0 0 0 0 0 0", 2, 1)}},
    dialogue{"numbers_leave_in_the_order_they_came",
             adds(31, 33) + "2\n2\n",
             {show("0 32 33 0 0 0 0 0 0", 2, 3), show("0 0 33 0 0 0 0 0 0", 3, 3)}},
    dialogue{"negative_numbers",
             add(-7) + add(-2147483647) + "2\n",
             {number_prompt + show("-7 -2147483647 0 0 0 0 0 0 0", 1, 2),
              show("0 -2147483647 0 0 0 0 0 0 0", 2, 2)}},
    dialogue{
        "an_added_0_stops_deletes",
        add(0) + add(5) + "2\n",
        {number_prompt + show("0 5 0 0 0 0 0 0 0", 1, 2), empty + show("0 5 0 0 0 0 0 0 0", 1, 2)}},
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
    dialogue{
        "number_on_the_menu_line", "1 42\n", {number_prompt + show("42 0 0 0 0 0 0 0 0", 1, 1)}},
    dialogue{"number_forms",
             add(5) + "1\n0x1A\n1\n017\n1\n-0\n",
             {number_prompt + show("5 26 15 0 0 0 0 0 0", 1, 4)}},
    dialogue{
        "text_after_a_number_is_the_next_read",
        "1\n12abc\n3\n",
        {number_prompt + show("12 0 0 0 0 0 0 0 0", 1, 1), "", show("12 0 0 0 0 0 0 0 0", 1, 1)}},
    dialogue{"not_a_number_adds_nothing",
             add(8) + "1\nabc 9\n1\n-\n1\n0x\n3\n",
             {number_prompt + "Not a number!", number_prompt + "Not a number!",
              number_prompt + "Not a number!", show("8 0 0 0 0 0 0 0 0", 1, 1)}}};

// Input is read in blocks: a number that starts `before_end` bytes
// before the end of the first block, and blank space that runs across it.
// Three commands, the last of which writes block_boundary_display.
inline std::string block_boundary_input(std::size_t before_end) {
    return "1\n" + std::string(input_block_size - 2 - before_end, ' ') + "-0x1A\n" +
           std::string(input_block_size, '\n') + "1 017\n3\n6\n";
}
inline const std::string block_boundary_display = show("-26 15 0 0 0 0 0 0 0", 1, 2);
