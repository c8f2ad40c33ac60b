// Console facilities: all input and output of the program goes through here.
//
// Output is held in a buffer and goes to standard output only when flushed:
// by end_line, at the start of read_int, by wait_key before it waits, and by
// exit_program. So every prompt is on the screen while the program waits.
// A read or write of standard input or output that fails for good ends the
// program with status 2 and a message.
//
// What differs per platform, the keyboard and the lowest reads and writes,
// lives in console/posix/ and console/windows/; the build takes one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Appends n bytes to the output buffer.
void write_bytes(const char *bytes, std::size_t n);

// Inline, so that the length of a constant text is known where it is written.
inline void write_text(const char *text) {
    write_bytes(text, std::strlen(text));
}
void write_int(std::int32_t value);
void end_line();

enum class read_status {
    ok,        // a number was stored in n
    no_number, // no digit at the front of the input: n is 0, the input is as it was
    end,       // end of standard input before any number: n is unchanged
};

// Reads one whole number from standard input: optional sign, "0x"/"0X" for
// hexadecimal, a leading "0" for octal, else decimal; at most 15 characters.
// What follows the number stays in the input.
read_status read_int(std::int32_t &n);

// Passes over the rest of the current input line, through its newline.
void skip_line();

// The prompt before each pause: the program writes it on its own line, and
// the pause shows it on the keyboard's terminal too where that is not
// standard output.
constexpr char continue_prompt[] = " To continue select any key....";

// Waits for one keystroke from the controlling terminal (not standard input),
// without echo, and returns its code (a key of several codes ends as many
// waits). Returns -1 at once when there is no keyboard, and -1 too when a wait
// ends without a key (the terminal hung up, its modes could not be set).
int wait_key();

// Flushes standard output and ends the process with that status.
[[noreturn]] void exit_program(int status);
