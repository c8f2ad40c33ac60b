// Standard input of slot_queue.exe from a pipe and from the console itself,
// not from a file: the end of input, Ctrl-C at a line read, and the console's
// own mode afterwards.
#include "../dialogue.h"
#include "../rows.h"
#include "program.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// How the input goes on and ends: a line, and Ctrl-Z Enter at the console.
void give_line(program_run &run, input_from in, const std::string &line) {
    if (in == input_from::pipe) {
        run.give_input(line + "\n");
    } else {
        type_text(std::wstring(line.begin(), line.end()));
        type_key(VK_RETURN, L'\r');
    }
}

void end_input(program_run &run, input_from in) {
    if (in == input_from::pipe) {
        run.end_input();
    } else {
        type_key('Z', L'\x1a', LEFT_CTRL_PRESSED);
        type_key(VK_RETURN, L'\r');
    }
}

// The exit code that the system's own handler of Ctrl-C gives: that of the
// program at its first menu, before it has a handler of its own. It is
// STATUS_CONTROL_C_EXIT on Windows; wine 8's handler gives 0.
DWORD system_ctrl_c_code() {
    static const DWORD code = [] {
        run_options options;
        options.in = input_from::pipe;
        program_run run(options);
        if (!run.wait_for(menu_text) || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
            return DWORD{0xDEAD};
        return run.exit_code();
    }();
    return code;
}

struct input_case {
    const char *name;
    input_from in;
    bool ctrl_c; // at the menu after one pause; else the input ends there
};

NAMED_ROWS(input_case);

class line_read : public testing::TestWithParam<input_case> {
  protected:
    void SetUp() override {
        fresh_console();
    }
    void TearDown() override {
        fresh_console();
    }
};

TEST_P(line_read, at_the_menu_after_a_pause_leaves_the_console_as_it_was) {
    const input_case &c = GetParam();
    DWORD ctrl_c_code = c.ctrl_c ? system_ctrl_c_code() : 0;
    ASSERT_TRUE(ctrl_c_code == STATUS_CONTROL_C_EXIT || ctrl_c_code == 0) << ctrl_c_code;
    run_options options;
    options.in = c.in;
    program_run run(options);
    ASSERT_TRUE(run.wait_for(menu_text));
    give_line(run, c.in, "4");
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(usual_mode));
    type_text(L"x");
    // Back at a line read: the console has its own mode again.
    ASSERT_TRUE(run.wait_for(menu_text));
    EXPECT_EQ(console_mode(), usual_mode);
    if (c.ctrl_c) {
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        EXPECT_EQ(run.exit_code(), ctrl_c_code);
        EXPECT_EQ(run.out(), menu_text + continue_prompt + menu_text);
    } else {
        end_input(run, c.in);
        EXPECT_EQ(run.exit_code(), 1u);
        EXPECT_EQ(run.out(), menu_text + continue_prompt + menu_text + "\n");
    }
    EXPECT_EQ(console_mode(), usual_mode);
}

INSTANTIATE_TEST_SUITE_P(
    windows, line_read,
    testing::Values(input_case{"from_a_pipe_that_ends", input_from::pipe, false},
                    input_case{"from_the_console_ended_by_ctrl_z_enter", input_from::console,
                               false},
                    input_case{"from_a_pipe_ctrl_c", input_from::pipe, true},
                    input_case{"from_the_console_ctrl_c", input_from::console, true}),
    row_name());

} // namespace
