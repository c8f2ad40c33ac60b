// The pause on Windows: one key press from the console's own input (CONIN$),
// never from standard input, without echo.
//
// The console's input mode belongs to the console, not to the process, so it
// is borrowed: the console's own mode is saved and the pause's mode (no line
// editing, no echo, Ctrl-C as a signal) is set only while the pause waits.
// These are all the ways into and out of the pause's mode:
//
//   into:   enter_pause, at the start of a wait (take_console).
//   out of: restore_modes, the one act of putting the console's mode back,
//           from leave_pause, after the key or a failed read; from
//           on_console_event, on Ctrl-C, Ctrl-Break or the closing of the
//           console window, which then ends the program with
//           STATUS_CONTROL_C_EXIT, the exit code of the system's own handler;
//           and from restore_modes_at_exit, before any other exit.
//
// The console's events come on a thread of their own: the switches and the
// handler hold one lock, so an event never lands half-way through a switch.
// The handler is added on the first wait; outside a wait it passes each event
// on, so that the program ends as it would without it. Records are read one
// at a time: what the user typed ahead stays in the console's input.
#include "console/console.h"
#include "console/internal.h"

#include <cstddef>
#include <cstring>
#include <io.h>
#include <windows.h>

namespace {

HANDLE conin = INVALID_HANDLE_VALUE;  // the console's input, opened on the first wait
HANDLE conout = INVALID_HANDLE_VALUE; // for the prompt, when standard output is elsewhere
bool opened = false;

CRITICAL_SECTION lock;
bool waiting = false; // the pause waits for its key
bool taken = false;   // the console has the pause's mode
DWORD saved_mode = 0; // the console's own mode

// One key may give several codes (an arrow gives three); each counts as a
// keystroke, so the later waits take them from here. The pause reads one
// record at a time and never past a key, so nothing else is kept.
unsigned char keys[16];
std::size_t keys_pos = 0;
std::size_t keys_len = 0;

// Only a courtesy to the user: the dialogue is on standard output, so a
// failure here is not one of the program's.
void console_write(const char *text) {
    DWORD written;
    WriteFile(conout, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The codes of keys that have no character: those that a VT terminal (xterm)
// sends for the key alone, so that such a key without modifiers ends as many
// pauses as on a POSIX terminal. Modifiers add no codes here (Ctrl+Up is
// ESC [ A, Alt+x is x, with no ESC in front), and a key's codes stop at the
// 16 that keys holds, where a POSIX terminal's stop at 32.
const char *vt_code(WORD key) {
    switch (key) {
    case VK_UP:
        return "\x1b[A";
    case VK_DOWN:
        return "\x1b[B";
    case VK_RIGHT:
        return "\x1b[C";
    case VK_LEFT:
        return "\x1b[D";
    case VK_HOME:
        return "\x1b[H";
    case VK_END:
        return "\x1b[F";
    case VK_INSERT:
        return "\x1b[2~";
    case VK_DELETE:
        return "\x1b[3~";
    case VK_PRIOR:
        return "\x1b[5~";
    case VK_NEXT:
        return "\x1b[6~";
    case VK_F1:
        return "\x1bOP";
    case VK_F2:
        return "\x1bOQ";
    case VK_F3:
        return "\x1bOR";
    case VK_F4:
        return "\x1bOS";
    case VK_F5:
        return "\x1b[15~";
    case VK_F6:
        return "\x1b[17~";
    case VK_F7:
        return "\x1b[18~";
    case VK_F8:
        return "\x1b[19~";
    case VK_F9:
        return "\x1b[20~";
    case VK_F10:
        return "\x1b[21~";
    case VK_F11:
        return "\x1b[23~";
    case VK_F12:
        return "\x1b[24~";
    default:
        return ""; // Shift, Ctrl, Alt, Caps Lock and the like: no code, no keystroke
    }
}

void emit_code(unsigned char c) {
    if (keys_len < sizeof keys)
        keys[keys_len++] = c;
}

// A character in UTF-8, as a UTF-8 terminal sends it.
void add_utf8(char32_t c) {
    if (c < 0x80) {
        emit_code(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        emit_code(static_cast<unsigned char>(0xC0 | (c >> 6)));
        emit_code(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        emit_code(static_cast<unsigned char>(0xE0 | (c >> 12)));
        emit_code(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        emit_code(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        emit_code(static_cast<unsigned char>(0xF0 | (c >> 18)));
        emit_code(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        emit_code(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        emit_code(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

// The first half of a character beyond U+FFFF, which comes in two records.
char16_t high_surrogate = 0;

// Puts the codes of one key press into keys; none for a key that has no code.
void codes_of(const KEY_EVENT_RECORD &key) {
    keys_pos = 0;
    keys_len = 0;
    char16_t unit = static_cast<char16_t>(key.uChar.UnicodeChar);
    WORD repeat = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
    for (WORD i = 0; i < repeat && keys_len < sizeof keys; ++i) {
        if (unit >= 0xD800 && unit < 0xDC00) {
            high_surrogate = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            if (high_surrogate != 0)
                add_utf8(0x10000 + ((char32_t{high_surrogate} - 0xD800) << 10) +
                         (char32_t{unit} - 0xDC00));
            high_surrogate = 0;
        } else if (unit != 0) {
            add_utf8(unit);
        } else {
            for (const char *p = vt_code(key.wVirtualKeyCode); *p != '\0'; ++p)
                emit_code(static_cast<unsigned char>(*p));
        }
    }
}

// The digits of the numeric keypad, as they come with NumLock on or off; the
// arrows and the like beside it come as enhanced keys and are not among them.
bool keypad_digit(const KEY_EVENT_RECORD &key) {
    if (key.wVirtualKeyCode >= VK_NUMPAD0 && key.wVirtualKeyCode <= VK_NUMPAD9)
        return true;
    if (key.dwControlKeyState & ENHANCED_KEY)
        return false;
    switch (key.wVirtualKeyCode) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
        return true;
    default:
        return false;
    }
}

// A key press is a key going down, but for a character typed as Alt and its
// code on the keypad (Alt+0233 for é): the digits typed with Alt held only
// make up the code, and the character comes on the record of Alt's release.
bool is_press(const KEY_EVENT_RECORD &key) {
    if (!key.bKeyDown)
        return key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0;
    bool alt_held = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    return !(alt_held && keypad_digit(key));
}

// take_console and restore_modes run with the lock held.

// The console's mode now is its own; the pause's is that without line
// editing and echo, with Ctrl-C and Ctrl-Break as events rather than keys.
void take_console() {
    DWORD now;
    if (!GetConsoleMode(conin, &now))
        return;
    DWORD pause_mode =
        (now | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (!SetConsoleMode(conin, pause_mode))
        return;
    saved_mode = now;
    taken = true;
}

void restore_modes() {
    if (!taken)
        return;
    taken = false;
    SetConsoleMode(conin, saved_mode);
}

BOOL WINAPI on_console_event(DWORD) {
    EnterCriticalSection(&lock);
    if (!waiting) {
        LeaveCriticalSection(&lock);
        return FALSE; // the next handler's, in the end the system's
    }
    restore_modes();
    // Ends the process with the lock held: nothing can take the console again.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// Standard output on the console: the dialogue's prompt is on it already.
// cmd's "> CON" gives a handle with write access only, on which
// GetConsoleMode fails; a write of nothing needs no more than that, and
// fails on a file, a pipe and NUL (a character device too).
bool output_is_console() {
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    DWORD written;
    return out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR &&
           WriteConsoleW(out, L"", 0, &written, nullptr);
}

bool open_console() {
    if (opened)
        return conin != INVALID_HANDLE_VALUE;
    opened = true;
    conin = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    if (conin == INVALID_HANDLE_VALUE || !GetConsoleMode(conin, &mode)) {
        if (conin != INVALID_HANDLE_VALUE)
            CloseHandle(conin);
        conin = INVALID_HANDLE_VALUE;
        return false;
    }
    if (!output_is_console())
        conout =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    InitializeCriticalSection(&lock);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    return true;
}

void lose_console() {
    CloseHandle(conin);
    conin = INVALID_HANDLE_VALUE;
}

void enter_pause() {
    EnterCriticalSection(&lock);
    waiting = true;
    take_console();
    if (conout != INVALID_HANDLE_VALUE)
        console_write(continue_prompt);
    LeaveCriticalSection(&lock);
}

void leave_pause() {
    EnterCriticalSection(&lock);
    waiting = false;
    restore_modes();
    if (conout != INVALID_HANDLE_VALUE)
        console_write("\n"); // the prompt's line is the pause's own: end it
    LeaveCriticalSection(&lock);
}

// Reads records until a key press that has codes. False when the console
// can no longer be read.
bool read_key() {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputW(conin, &record, 1, &count))
            return false;
        if (count == 1 && record.EventType == KEY_EVENT && is_press(record.Event.KeyEvent)) {
            codes_of(record.Event.KeyEvent);
            if (keys_len > 0)
                return true;
        }
    }
}

} // namespace

int wait_key() {
    flush_output();
    if (keys_pos < keys_len)
        return keys[keys_pos++];
    if (!open_console())
        return -1;
    enter_pause();
    bool read = read_key();
    leave_pause();
    if (!read) {
        lose_console();
        return -1;
    }
    keys_pos = 1;
    return keys[0];
}

void restore_modes_at_exit() {
    if (conin == INVALID_HANDLE_VALUE)
        return;
    EnterCriticalSection(&lock);
    restore_modes();
    LeaveCriticalSection(&lock);
}
