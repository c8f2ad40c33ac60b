// The menu's dialogues, shared by the POSIX suite and the Windows driver.
#pragma once

#include "dialogue.h"
#include "rows.h"

#include <ostream>
#include <string>
#include <vector>

// A run compared byte for byte: its input and all that it writes, exit status 1.
struct transcript_case {
    const char *name;
    std::string input;
    std::string out;
};

NAMED_ROWS(transcript_case);

inline const std::vector<transcript_case> menu_transcripts = {
    {"short_session_byte_for_byte", "3\n4\nabc\n6\n",
     menu_text + empty_display + continue_prompt + // 3
         menu_text + continue_prompt +             // 4
         menu_text + continue_prompt +             // abc
         menu_text},                               // 6
    // The exit entry ends at once, in any of the number forms.
    {"exit_entry_6", "6\n", menu_text},
    {"exit_entry_06", "06\n", menu_text},
    {"exit_entry_0x6", "0x6\n", menu_text},
    {"exit_entry_with_sign_and_trailing_text", "  +6 trailing text\n", menu_text},
    // The end of input ends the line and the run.
    {"end_of_input_at_once", "", menu_text + "\n"},
    {"end_of_input_after_blank_lines", "   \n\n", menu_text + "\n"},
    {"end_of_input_after_a_command", "4\n", menu_text + continue_prompt + menu_text + "\n"},
    {"end_of_input_right_after_a_choice", "3",
     menu_text + empty_display + continue_prompt + menu_text + "\n"},
};

// A run cut into commands by commands_of: what each command wrote.
struct choices_case {
    const char *name;
    std::string input;
    std::vector<std::string> commands;
};

NAMED_ROWS(choices_case);

inline const std::vector<choices_case> menu_choices = {
    // 010 is octal 8; 4 and 5 are not in the menu.
    {"other_numbers_run_nothing", "4\n5\n0\n-1\n7\n010\n2147483647\n6\n",
     std::vector<std::string>(7, "")},
    // "x 3" must not display: the whole line goes with the bad choice.
    {"text_without_a_number_runs_nothing_and_its_line_is_passed_over",
     "x 3\n-\n3\n6\n",
     {"", "", empty_display}},
};
