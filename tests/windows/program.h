// Runs slot_queue.exe as a child process of the Windows test driver, the way
// its users do, and types keys into the console it shares with the driver.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

// Limits of the harness: a program that runs longer than run_ms is killed, so
// the test fails in good time.
constexpr DWORD run_ms = 10000;

enum class output_to {
    pipe,                    // a pipe that the driver reads
    closed_pipe,             // a pipe whose reading end is closed: every write fails
    read_only_file,          // a file opened for reading only: every write fails
    console,                 // the console itself: read back with console_screen
    console_write_only,      // the console as cmd opens it for "> CON": write access only
    nul,                     // the NUL device, which takes everything
    named_pipe_closed,       // a named pipe whose server has closed it: every write fails
    named_pipe_disconnected, // a named pipe whose server has disconnected it: the same
    none                     // no standard output at all
};

enum class input_from {
    file,            // a file holding the input
    write_only_file, // the same file, opened for writing only: every read fails
    pipe,            // a pipe that the driver writes: give_input, end_input
    console,         // the console itself: type_text and the like
    none,            // no standard input at all
};

struct run_options {
    std::string input; // standard input: the bytes of a file
    input_from in = input_from::file;
    output_to out = output_to::pipe;
    bool console = true; // shares the driver's console; else it has none
};

class program_run {
  public:
    explicit program_run(const run_options &options);
    ~program_run();
    program_run(const program_run &) = delete;
    program_run &operator=(const program_run &) = delete;

    // Reads standard output until `text` appears after what earlier waits
    // matched.
    bool wait_for(const std::string &text, DWORD ms = 5000);
    // Everything that came to standard output after the last match, reading for `ms`.
    std::string settle(DWORD ms);
    // The program's exit code, once its output has ended; killed first, with
    // exit code 0xDEAD, if it runs past the harness's limit.
    DWORD exit_code();
    bool running() const;
    // Standard input from a pipe: more of it, and its end.
    void give_input(const std::string &bytes);
    void end_input();
    // Closes the program's own handles of the console's input (the pause's
    // CONIN$, once a pause has opened it), from outside, as if the console
    // had gone: its next ReadConsoleInputW fails. Returns how many it closed.
    int close_console_input();

    const std::string &out() const {
        return out_;
    }
    const std::string &err() const {
        return err_;
    }

  private:
    void read_pipes(DWORD ms);
    HANDLE process_ = nullptr;
    HANDLE out_pipe_ = nullptr;
    HANDLE err_pipe_ = nullptr;
    HANDLE in_pipe_ = nullptr;
    HANDLE server_ = nullptr; // of a named pipe, kept until the end
    ULONGLONG started_ = 0;
    std::string out_;
    std::string err_;
    std::size_t mark_ = 0;
    bool ended_ = false; // both pipes have ended
};

// What the POSIX suite's helpers give, for the tables both suites share: the
// program with standard input from a file and no console, so that it never
// waits for a key.
struct piped_run {
    std::string out;
    DWORD status; // the exit code
};
piped_run run_piped(const std::string &input, bool from_file = true);
inline DWORD exited(DWORD code) {
    return code;
}

// The console of the driver, which the program shares.
HANDLE console_input();
HANDLE console_output();
DWORD console_mode();
void set_console_mode(DWORD mode);
// Drops what is left in the console's input from an earlier case.
void clear_console_input();
// A console's mode as cmd leaves it.
constexpr DWORD usual_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                             ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
// The console in that mode and with nothing left to read: before and after
// each case that types at it.
void fresh_console();
// A key press and its release; `ch` 0 for a key without a character.
void type_key(WORD virtual_key, wchar_t ch, DWORD control_keys = 0);
void type_text(const std::wstring &text);
// Records as the console puts them in its input.
std::vector<INPUT_RECORD> key_records(WORD virtual_key, wchar_t ch, DWORD control_keys = 0);
INPUT_RECORD key_record(bool down, WORD virtual_key, wchar_t ch, DWORD control_keys = 0,
                        WORD repeat = 1);
void type_records(const std::vector<INPUT_RECORD> &records);
// The console's screen: emptied, and read back as text; as lines, without
// the spaces that fill them out and without the empty lines at the end.
void clear_console_screen();
std::wstring console_screen();
std::vector<std::wstring> console_lines();
// Waits until the console's screen shows `text`.
bool wait_screen(const std::wstring &text, DWORD ms = 5000);
// Waits until the console's input mode is not `mode` any more.
bool wait_mode_change(DWORD mode, DWORD ms = 5000);
