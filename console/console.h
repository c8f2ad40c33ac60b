// Console facilities: all input and output of the program goes through here.
//
// Output is held in a buffer and goes to standard output only when flushed:
// by end_line, at the start of read_int, by wait_key before it waits, and by
// exit_program. So every prompt is on the screen while the program waits.
//
// Every descriptor may be non-blocking: a read or write that would block waits
// until it is ready and goes on, so nothing is lost. Any other failure of
// standard input or output ends the program with status 2 and a message (see
// fail).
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
void flush_output();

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

// Waits for one keystroke from the controlling terminal (not standard input),
// without echo. Returns at once, with -1, when there is no keyboard.
int wait_key();

// Puts the keyboard's own modes back where a pause could not: called before
// the process exits.
void release_keyboard();

// Flushes standard output and ends the process with that status.
[[noreturn]] void exit_program(int status);

// Ends the process at once after a read or write that failed for good: one
// line "slot_queue: <stream>: <reason>" on standard error, exit status 2.
[[noreturn]] void fail(const char *stream, int error);

// The platform's lowest reads and writes, on descriptors 0 (standard input),
// 1 (standard output), 2 (standard error) and the keyboard's own.

// Reads at least one byte of fd, waiting while it has none yet: a
// non-blocking descriptor, or a terminal whose reads do not wait. Returns the
// count, 0 at the end of input, -1 on an error (see errno). Retries EINTR.
std::ptrdiff_t read_some(int fd, void *bytes, std::size_t n);

// Writes all n bytes to fd, waiting whenever it is not ready for more.
// Returns 0, or the error (an errno value) that stopped it.
// Async-signal-safe.
int write_all(int fd, const char *bytes, std::size_t n);
