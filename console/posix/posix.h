// What the POSIX console files share among themselves.
#pragma once

#include <csignal>

// Waits until fd is ready for reading (or writing), after a read or write that
// would have blocked. Returns false if fd has hung up or the wait failed.
// Cold: kept out of write_all, which then is small enough to be inlined
// where the output is flushed.
[[gnu::cold]] bool wait_ready(int fd, bool for_writing);

// The signals that the pause handles (signals.cpp): learnt with their actions
// at start on the first call, which returns their set.
const sigset_t &learn_signals();
bool is_stop_signal(int sig);
// Gives every handled signal the pause's action, except those ignored at start.
void set_pause_actions(const struct sigaction &in_pause);
// Gives every handled signal back the action it had at start.
void restore_start_actions();
