// The read of standard input on Windows, which its tests call with a lowest
// read of their own.
#pragma once

#include <cstddef>

// The C runtime's _read, through which standard input is read; a test gives
// one of its own.
using lowest_read = int (*)(int fd, void *bytes, unsigned int n);

// read_some on Windows, with its lowest read given: `console` says that fd is
// the console's input, whose reads end a line at a time and may be aborted.
std::ptrdiff_t read_through(lowest_read read, int fd, void *bytes, std::size_t n, bool console);
