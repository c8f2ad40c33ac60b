// What the POSIX console files share among themselves.
//
// On POSIX, every descriptor may be non-blocking: read_some and write_all
// (console/internal.h) wait until it is ready and go on, retry EINTR, and a
// terminal whose reads do not wait (non-canonical with VMIN 0) is waited on
// too.
#pragma once

#include <csignal>

// Waits until fd is ready for reading (or writing), after a read or write that
// would have blocked; a hang-up or an error of fd ends the wait too, and the
// read or write after it tells which. Returns false when the wait itself
// failed (see errno). Cold: kept out of the paths of reads and writes that
// do not block.
[[gnu::cold]] bool wait_ready(int fd, bool for_writing);

// The pause's sleep: until fd is ready for reading (or writing too, when
// `writing`), a signal that the mask `wake` lets in comes (-1, EINTR), or
// `timeout_ms` milliseconds have passed (0; -1: no end). `wake` is the signal
// mask while it sleeps, set and taken back atomically. Returns a count above
// 0 when fd is ready, with what for; -1 on an error (see errno).
int sleep_on(int fd, bool writing, int timeout_ms, const sigset_t &wake, bool &readable,
             bool &writable);
// Sleeps for `ms` milliseconds, or until a signal that `wake` lets in comes;
// `wake` is the signal mask while it sleeps, as for sleep_on.
void nap(int ms, const sigset_t &wake);
// Milliseconds on a clock that only goes forward, to measure waits by.
long long clock_ms();
// Whether sleep_on takes a descriptor of that number: all do where it sleeps
// in ppoll; where it sleeps in pselect (io.cpp says where), only those below
// FD_SETSIZE.
bool can_sleep_on(int fd);

// The signals that the pause handles (signals.cpp): learnt with their actions
// at start on the first call, which returns their set.
const sigset_t &learn_signals();
bool is_stop_signal(int sig);
// Gives every handled signal the pause's action, except those ignored at start.
void set_pause_actions(const struct sigaction &in_pause);
// Gives every handled signal back the action it had at start.
void restore_start_actions();
