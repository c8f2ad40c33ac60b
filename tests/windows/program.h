// Runs slot_queue.exe as a child process of the Windows test driver, the way
// its users do, and types keys into the console it shares with the driver.
#pragma once

#include <string>
#include <windows.h>

// Limits of the harness: a program that runs longer than run_ms is killed, so
// the test fails in good time.
constexpr DWORD run_ms = 10000;

enum class output_to {
    pipe,           // a pipe that the driver reads
    closed_pipe,    // a pipe whose reading end is closed: every write fails
    read_only_file, // a file opened for reading only: every write fails
    console,        // the console itself: read back with console_screen
    none            // no standard output at all
};

enum class input_from {
    file,            // a file holding the input
    write_only_file, // the same file, opened for writing only: every read fails
    none,            // no standard input at all
    console,         // the console's own input, as when typed at it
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
// A key press and its release; `ch` 0 for a key without a character.
void type_key(WORD virtual_key, wchar_t ch, DWORD control_keys = 0);
void type_text(const std::wstring &text);
// The console's screen: emptied, and read back as text.
void clear_console_screen();
std::wstring console_screen();
// Waits until the console's input mode is not `mode` any more.
bool wait_mode_change(DWORD mode, DWORD ms = 5000);
