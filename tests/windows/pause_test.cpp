// The pause of slot_queue.exe on the console: the program shares the driver's
// console, its standard input a file and its output a pipe; the driver types
// keys into the console's input.
#include "../dialogue.h"
#include "../rows.h"
#include "program.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr DWORD line_and_echo = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// No line editing, no echo, and Ctrl-C as a key.
constexpr DWORD unusual_mode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT;

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

// A console of its own mode and with nothing left to read, for each case.
class pause : public testing::Test {
  protected:
    void SetUp() override {
        fresh_console();
    }
    void TearDown() override {
        fresh_console();
    }
};

run_options console_run(const std::string &input) {
    run_options options;
    options.input = input;
    return options;
}

TEST_F(pause, waits_for_a_console_key_while_input_is_a_file) {
    program_run run(console_run("3\n3\n6\n"));
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(usual_mode));
    // The pause's mode: no line editing, no echo; Ctrl-C still a signal.
    DWORD in_pause = console_mode();
    EXPECT_EQ(in_pause & line_and_echo, 0u);
    EXPECT_NE(in_pause & ENABLE_PROCESSED_INPUT, 0u);
    // Nothing more while no key is typed, though the input holds the next command.
    EXPECT_EQ(run.settle(300), "");
    EXPECT_TRUE(run.running());
    type_text(L"x");
    ASSERT_TRUE(run.wait_for(continue_prompt));
    EXPECT_EQ(run.settle(300), "");
    EXPECT_TRUE(run.running());
    type_text(L"y");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(run.out(), repeat(menu_text + empty_display + continue_prompt, 2) + menu_text);
    EXPECT_EQ(console_mode(), usual_mode);
}

std::size_t count(const std::wstring &text, const std::wstring &part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::wstring::npos; at += part.size())
        ++n;
    return n;
}

const std::wstring shown_prompt = L"To continue select any key....";

TEST_F(pause, shows_its_prompt_on_the_console_when_output_is_a_pipe) {
    clear_console_screen();
    program_run run(console_run("4\n6\n"));
    ASSERT_TRUE(run.wait_for(continue_prompt));
    // The console's prompt comes once the pause has the console.
    ASSERT_TRUE(wait_screen(shown_prompt));
    std::wstring shown = console_screen();
    EXPECT_EQ(count(shown, shown_prompt), 1u);
    // The menu went to standard output only.
    EXPECT_EQ(shown.find(L"MENU"), std::wstring::npos);
    type_text(L"x");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(run.out(), menu_text + continue_prompt + menu_text);
}

TEST_F(pause, writes_no_second_prompt_when_output_is_the_console) {
    clear_console_screen();
    run_options options = console_run("4\n6\n");
    options.out = output_to::console;
    program_run run(options);
    ASSERT_TRUE(wait_mode_change(usual_mode));
    std::wstring shown = console_screen();
    EXPECT_EQ(count(shown, L"MENU"), 1u);
    EXPECT_EQ(count(shown, shown_prompt), 1u);
    type_text(L"x");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(count(console_screen(), L"MENU"), 2u);
}

// The console after two pauses, for each standard output: the prompt is
// shown once a pause, and its line ends with the key, so that two prompts
// never share a line.
struct screen_case {
    const char *name;
    output_to out;
    bool dialogue_shown; // standard output is the console
};

NAMED_ROWS(screen_case);

class pause_screen : public pause, public testing::WithParamInterface<screen_case> {};

std::vector<std::wstring> lines_of(const std::string &text) {
    std::vector<std::wstring> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<wchar_t>(c);
    }
    for (std::wstring &line : lines)
        line.erase(line.find_last_not_of(L' ') + 1);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

TEST_P(pause_screen, shows_one_prompt_a_pause_on_a_line_of_its_own) {
    const screen_case &c = GetParam();
    clear_console_screen();
    type_text(L"xy");
    run_options options = console_run("4\n4\n6\n");
    options.out = c.out;
    program_run run(options);
    EXPECT_EQ(run.exit_code(), 1u);
    std::string dialogue = repeat(menu_text + continue_prompt, 2) + menu_text;
    std::string prompt_line = " " + pause_prompt + "\n";
    EXPECT_EQ(console_lines(), lines_of(c.dialogue_shown ? dialogue : repeat(prompt_line, 2)));
}

INSTANTIATE_TEST_SUITE_P(
    console, pause_screen,
    testing::Values(screen_case{"output_to_a_pipe", output_to::pipe, false},
                    screen_case{"output_to_the_console", output_to::console, true},
                    screen_case{"output_to_the_console_opened_for_writing_only",
                                output_to::console_write_only, true},
                    screen_case{"output_to_nul", output_to::nul, false}),
    row_name());

TEST_F(pause, keys_typed_ahead_are_taken_in_turn_and_the_rest_stays) {
    type_text(L"abcd");
    program_run run(console_run("4\n4\n4\n6\n"));
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(run.out(), repeat(menu_text + continue_prompt, 3) + menu_text);
    // The fourth key is still in the console's input.
    INPUT_RECORD left[16];
    DWORD n = 0;
    ASSERT_TRUE(PeekConsoleInputW(console_input(), left, 16, &n));
    std::wstring presses_left;
    for (DWORD i = 0; i < n; ++i)
        if (left[i].EventType == KEY_EVENT && left[i].Event.KeyEvent.bKeyDown)
            presses_left += left[i].Event.KeyEvent.uChar.UnicodeChar;
    EXPECT_TRUE(presses_left == L"d") << "the pauses took other than a, b and c";
    EXPECT_EQ(console_mode(), usual_mode);
}

// A read of the console that fails (the console gone) ends that pause, and
// the console is given up: the later pauses write neither the prompt nor
// its line end there.
TEST_F(pause, after_a_failed_read_of_the_console_no_pause_writes_there) {
    clear_console_screen();
    run_options options;
    options.in = input_from::pipe;
    program_run run(options);
    run.give_input("4\n");
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(usual_mode));
    type_text(L"k");
    ASSERT_TRUE(run.wait_for(menu_text));
    ASSERT_GE(run.close_console_input(), 1);
    run.give_input("4\n");
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(run.wait_for(menu_text)) << "the pause waited on a console it cannot read";
    run.give_input("4\n6\n");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(run.out(), repeat(menu_text + continue_prompt, 3) + menu_text);
    std::string prompt_line = " " + pause_prompt + "\n";
    EXPECT_EQ(console_lines(), lines_of(repeat(prompt_line, 2)));
}

TEST_F(pause, a_key_and_a_line_typed_at_once_leave_the_line_to_the_menu) {
    // Standard input is the console too: the 3 and its Enter typed with the
    // key are the menu's choice, and the pause after it waits.
    run_options options;
    options.in = input_from::console;
    program_run run(options);
    type_text(L"4\r");
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(usual_mode));
    type_text(L"k3\r");
    ASSERT_TRUE(run.wait_for(empty_display + continue_prompt))
        << "the menu did not get the line typed with the key";
    ASSERT_TRUE(wait_mode_change(usual_mode));
    EXPECT_EQ(run.settle(300), "");
    EXPECT_TRUE(run.running()) << "the pause ended without a key";
    type_text(L"x6\r");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(run.out(), menu_text + continue_prompt + menu_text + empty_display + continue_prompt +
                             menu_text);
    EXPECT_EQ(console_mode(), usual_mode);
}

// What the console puts in its input for one key or other event, and the
// number of pauses its codes end.
struct key_case {
    const char *name;
    std::vector<INPUT_RECORD> records;
    std::size_t codes;
};

NAMED_ROWS(key_case);

class pause_keys : public pause, public testing::WithParamInterface<key_case> {};

TEST_P(pause_keys, a_key_ends_one_pause_per_code) {
    const key_case &k = GetParam();
    // One pause more than the key has codes; the last waits for another key.
    std::size_t pauses = k.codes + 1;
    program_run run(console_run(repeat("4\n", static_cast<int>(pauses)) + "6\n"));
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(usual_mode));
    type_records(k.records);
    for (std::size_t i = 0; i < k.codes; ++i)
        ASSERT_TRUE(run.wait_for(continue_prompt)) << i;
    EXPECT_EQ(run.settle(300), "");
    EXPECT_TRUE(run.running());
    type_text(L"z");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(count(run.out(), continue_prompt), pauses);
    EXPECT_EQ(run.out(), repeat(menu_text + continue_prompt, static_cast<int>(pauses)) + menu_text);
    EXPECT_EQ(console_mode(), usual_mode);
}

key_case key(const char *name, WORD virtual_key, wchar_t ch, std::size_t codes) {
    return {name, key_records(virtual_key, ch), codes};
}

std::vector<INPUT_RECORD> joined(std::vector<INPUT_RECORD> a, const std::vector<INPUT_RECORD> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A character beyond U+FFFF (U+1F600) in its two halves, one record each.
std::vector<INPUT_RECORD> surrogate_pair() {
    return joined(key_records(0, L'\xd83d'), key_records(0, L'\xde00'));
}

// Alt+0233 for é, as the console writes it: Alt goes down, the keypad's 0,
// 2, 3, 3 with Alt held (with NumLock off they are Insert, Down and Page
// Down), and the character comes with Alt's release.
std::vector<INPUT_RECORD> alt_code(bool numlock) {
    DWORD lock = numlock ? NUMLOCK_ON : 0;
    DWORD alt = LEFT_ALT_PRESSED | lock;
    std::vector<INPUT_RECORD> records = {key_record(true, VK_MENU, 0, alt)};
    const WORD off[] = {VK_INSERT, VK_DOWN, VK_NEXT, VK_NEXT};
    const WORD on[] = {VK_NUMPAD0, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD3};
    for (int i = 0; i < 4; ++i) {
        WORD digit = numlock ? on[i] : off[i];
        records.push_back(key_record(true, digit, 0, alt));
        records.push_back(key_record(false, digit, 0, alt));
    }
    records.push_back(key_record(false, VK_MENU, L'\u00e9', lock));
    return records;
}

// Records of the mouse (a move and the wheel), of focus, of a resize and of
// the menu: none is a key.
std::vector<INPUT_RECORD> other_records() {
    std::vector<INPUT_RECORD> records(5);
    records[0].EventType = MOUSE_EVENT;
    records[0].Event.MouseEvent.dwMousePosition = {3, 4};
    records[0].Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    records[1].EventType = MOUSE_EVENT;
    records[1].Event.MouseEvent.dwMousePosition = {5, 6};
    records[1].Event.MouseEvent.dwButtonState = static_cast<DWORD>(WHEEL_DELTA) << 16;
    records[1].Event.MouseEvent.dwEventFlags = MOUSE_WHEELED;
    records[2].EventType = FOCUS_EVENT;
    records[2].Event.FocusEvent.bSetFocus = TRUE;
    records[3].EventType = WINDOW_BUFFER_SIZE_EVENT;
    records[3].Event.WindowBufferSizeEvent.dwSize = {100, 30};
    records[4].EventType = MENU_EVENT;
    records[4].Event.MenuEvent.dwCommandId = 0x100;
    return records;
}

INSTANTIATE_TEST_SUITE_P(
    console, pause_keys,
    testing::Values(
        // Characters, in UTF-8.
        key("letter", 'A', L'a', 1), key("enter", VK_RETURN, L'\r', 1),
        key("escape", VK_ESCAPE, L'\x1b', 1), key("ctrl_a", 'A', L'\x01', 1),
        key("e_acute_two_bytes_of_utf8", 0, L'\u00e9', 2),
        key("last_of_two_bytes_u07ff", 0, L'\u07ff', 2),
        key("first_of_three_bytes_u0800", 0, L'\u0800', 3),
        key("euro_sign_three_bytes_of_utf8", 0, L'\u20ac', 3),
        key_case{"beyond_u_ffff_in_two_records_four_bytes_of_utf8", surrogate_pair(), 4},
        key_case{"a_repeat_count_of_three",
                 {key_record(true, 'A', L'a', 0, 3), key_record(false, 'A', L'a')},
                 3},
        // Up with a repeat count of 6 gives 18 codes, past the 16 that the
        // pause keeps of one key: five whole Ups and the ESC of the sixth.
        key_case{"a_repeat_count_beyond_the_keys_store",
                 {key_record(true, VK_UP, 0, 0, 6), key_record(false, VK_UP, 0)},
                 16},
        // A lone low half after a whole pair is no character: the pair's
        // character ends its pauses once.
        key_case{"a_surrogate_pair_then_a_lone_low_half",
                 joined(surrogate_pair(), key_records(0, L'\xde00')), 4},
        key_case{"alt_and_a_code_on_the_keypad_numlock_off", alt_code(false), 2},
        key_case{"alt_and_a_code_on_the_keypad_numlock_on", alt_code(true), 2},
        // Keys without a character, as an xterm sends them.
        key("up_arrow", VK_UP, 0, 3), key("down_arrow", VK_DOWN, 0, 3),
        key("right_arrow", VK_RIGHT, 0, 3), key("left_arrow", VK_LEFT, 0, 3),
        key("home", VK_HOME, 0, 3), key("end", VK_END, 0, 3), key("insert", VK_INSERT, 0, 4),
        key("delete", VK_DELETE, 0, 4), key("page_up", VK_PRIOR, 0, 4),
        key("page_down", VK_NEXT, 0, 4), key("f1", VK_F1, 0, 3), key("f2", VK_F2, 0, 3),
        key("f3", VK_F3, 0, 3), key("f4", VK_F4, 0, 3), key("f5", VK_F5, 0, 5),
        key("f6", VK_F6, 0, 5), key("f7", VK_F7, 0, 5), key("f8", VK_F8, 0, 5),
        key("f9", VK_F9, 0, 5), key("f10", VK_F10, 0, 5), key("f11", VK_F11, 0, 5),
        key("f12", VK_F12, 0, 5),
        // Keys that give no code end no pause, nor do records that are no keys.
        key("shift_alone_none", VK_SHIFT, 0, 0), key("control_alone_none", VK_CONTROL, 0, 0),
        key("alt_alone_none", VK_MENU, 0, 0), key("caps_lock_none", VK_CAPITAL, 0, 0),
        key_case{"mouse_wheel_focus_resize_and_menu_records_none", other_records(), 0}),
    row_name());

// Keys typed with Alt held: Alt goes down, the key goes down and up with Alt
// held, Alt comes up. Alt with a letter, or with an arrow key (not the
// keypad's: an enhanced key), ends exactly the pauses that the key without
// Alt ends.
std::vector<INPUT_RECORD> with_alt(WORD virtual_key, wchar_t ch, DWORD control_keys = 0) {
    const DWORD alt = LEFT_ALT_PRESSED | control_keys;
    return {key_record(true, VK_MENU, 0, LEFT_ALT_PRESSED), key_record(true, virtual_key, ch, alt),
            key_record(false, virtual_key, ch, alt), key_record(false, VK_MENU, 0)};
}

// AltGr, where the right Alt key is AltGr (a German layout): the console
// shows it as the right Alt and the left Ctrl held, and the key's character
// comes with the key, as without it.
std::vector<INPUT_RECORD> altgr(WORD virtual_key, wchar_t ch) {
    const DWORD held = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
    return {key_record(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED),
            key_record(true, VK_MENU, 0, held | ENHANCED_KEY),
            key_record(true, virtual_key, ch, held),
            key_record(false, virtual_key, ch, held),
            key_record(false, VK_MENU, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
            key_record(false, VK_CONTROL, 0)};
}

// A character typed as Alt and its code on the keypad, with the left Alt key
// or the right one (an enhanced key, where it is no AltGr), NumLock on or
// off: with NumLock off the keypad's keys are Insert, End, Down, Page Down,
// Left, Clear, Right, Home, Up and Page Up, for 0 to 9.
std::vector<INPUT_RECORD> alt_code_of(const std::string &digits, wchar_t ch, bool numlock,
                                      bool right_alt) {
    const DWORD lock = numlock ? NUMLOCK_ON : 0;
    const DWORD alt_key = right_alt ? ENHANCED_KEY : 0;
    const DWORD alt = (right_alt ? RIGHT_ALT_PRESSED : LEFT_ALT_PRESSED) | lock;
    const WORD numlock_off[] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    std::vector<INPUT_RECORD> records = {key_record(true, VK_MENU, 0, alt | alt_key)};
    for (char d : digits) {
        const int digit = d - '0';
        const WORD key = numlock ? static_cast<WORD>(VK_NUMPAD0 + digit) : numlock_off[digit];
        records.push_back(key_record(true, key, 0, alt));
        records.push_back(key_record(false, key, 0, alt));
    }
    records.push_back(key_record(false, VK_MENU, ch, lock | alt_key));
    return records;
}

// Codes over every digit of the keypad, each a character of one, two or
// three codes of UTF-8; each with NumLock off and on.
std::vector<key_case> alt_cases() {
    struct code {
        const char *digits;
        wchar_t ch;
        std::size_t codes;
    };
    static const code codes[] = {{"65", L'A', 1},
                                 {"0233", L'\u00e9', 2},
                                 {"0128", L'\u20ac', 3},
                                 {"147", L'\u00f4', 2},
                                 {"0169", L'\u00a9', 2}};
    static std::deque<std::string> names; // each stays where it is: the cases point at them
    std::vector<key_case> cases;
    auto add = [&](const std::string &name, std::vector<INPUT_RECORD> records, std::size_t n) {
        names.push_back(name);
        cases.push_back(key_case{names.back().c_str(), std::move(records), n});
    };
    for (bool numlock : {false, true}) {
        const std::string lock = numlock ? "_numlock_on" : "_numlock_off";
        for (const code &c : codes)
            add(std::string("alt_") + c.digits + lock, alt_code_of(c.digits, c.ch, numlock, false),
                c.codes);
        add("right_alt_0233" + lock, alt_code_of("0233", L'\u00e9', numlock, true), 2);
    }
    add("alt_and_a_letter_as_the_letter", with_alt('A', L'a'), 1);
    add("alt_and_up_as_up", with_alt(VK_UP, 0, ENHANCED_KEY), 3);
    add("alt_and_home_as_home", with_alt(VK_HOME, 0, ENHANCED_KEY), 3);
    add("alt_and_page_down_as_page_down", with_alt(VK_NEXT, 0, ENHANCED_KEY), 4);
    add("altgr_and_e_as_the_euro_sign", altgr('E', L'\u20ac'), 3);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(alt, pause_keys, testing::ValuesIn(alt_cases()), row_name());

// Ctrl-C at the pause: raised as an event, or typed as a key that the
// console turns into one; from the usual mode and from one without Ctrl-C
// as a signal.
struct ctrl_c_case {
    const char *name;
    DWORD mode_at_start;
    bool typed;
};

NAMED_ROWS(ctrl_c_case);

class pause_ctrl_c : public pause, public testing::WithParamInterface<ctrl_c_case> {};

TEST_P(pause_ctrl_c, ends_the_program_and_gives_the_mode_back) {
    const ctrl_c_case &c = GetParam();
    set_console_mode(c.mode_at_start);
    program_run run(console_run("3\n6\n"));
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(c.mode_at_start));
    if (c.typed)
        type_key('C', L'\x03', LEFT_CTRL_PRESSED);
    else
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(run.exit_code(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(run.out(), menu_text + empty_display + continue_prompt);
    EXPECT_EQ(console_mode(), c.mode_at_start);
}

INSTANTIATE_TEST_SUITE_P(
    console, pause_ctrl_c,
    testing::Values(ctrl_c_case{"raised", usual_mode, false},
                    ctrl_c_case{"typed", usual_mode, true},
                    ctrl_c_case{"raised_from_an_unusual_mode", unusual_mode, false},
                    ctrl_c_case{"typed_in_an_unusual_mode", unusual_mode, true}),
    row_name());

TEST_F(pause, the_mode_at_start_comes_back_after_each_key) {
    set_console_mode(unusual_mode);
    program_run run(console_run("4\n4\n6\n"));
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(unusual_mode));
    // Ctrl-C becomes a signal in the pause, whatever the mode outside it.
    EXPECT_NE(console_mode() & ENABLE_PROCESSED_INPUT, 0u);
    type_text(L"x");
    ASSERT_TRUE(run.wait_for(continue_prompt));
    ASSERT_TRUE(wait_mode_change(unusual_mode));
    type_text(L"x");
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(console_mode(), unusual_mode);
}

TEST(no_console, no_pause_waits) {
    run_options options;
    options.input = "3\n4\n6\n";
    options.console = false;
    program_run run(options);
    EXPECT_EQ(run.exit_code(), 1u);
    EXPECT_EQ(run.out(), menu_text + empty_display + continue_prompt + menu_text + continue_prompt +
                             menu_text);
}

} // namespace
