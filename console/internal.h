// What the console's own files share: the sizes of its buffers, and what
// each platform's files implement for the shared ones (console/posix/,
// console/windows/).
#pragma once

#include <cstddef>

// The output buffer: large enough for any stretch of text between two
// flushes of the dialogue, so that each flush is one write.
constexpr std::size_t output_buffer_size = 4096;
// Standard input is read in blocks of this size.
constexpr std::size_t input_block_size = 65536;

// Writes what the output buffer holds to standard output.
void flush_output();

// Ends the process at once after a read or write that failed for good: one
// line "slot_queue: <stream>: <reason>" on standard error, exit status 2.
[[noreturn]] void fail(const char *stream, int error);

// Codes that the pause read past its key, on the terminal that standard
// input reads too: typed after the key, so the next reads of standard input
// take them first, after what the input buffer holds and before the
// terminal's, as they are (no echo, no line editing). False when standard
// input has ended, or there is no room for them.
bool pass_to_input(const unsigned char *codes, std::size_t n);

// Puts the keyboard's own modes back where a pause could not (its restore
// failed): called before the process exits.
void restore_modes_at_exit();

// The platform's lowest reads and writes, on descriptors 0 (standard input),
// 1 (standard output), 2 (standard error) and the keyboard's own.

// Reads at least one byte of fd, waiting while it has none yet. Returns the
// count, 0 at the end of input, -1 on an error (see errno), the wait's own
// among them.
std::ptrdiff_t read_some(int fd, void *bytes, std::size_t n);

// Writes all n bytes to fd, waiting whenever it is not ready for more.
// Returns 0, or the error (an errno value) that stopped it, the wait's own
// among them.
int write_all(int fd, const char *bytes, std::size_t n);
