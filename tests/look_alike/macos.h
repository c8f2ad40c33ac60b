// Included by the console's POSIX files in a test build, after the system's
// headers: the signals of macOS on this system. NSIG is 32, there are no
// real-time signals, no SIGPOLL (SIGIO is ignored by default there),
// SIGSTKFLT or SIGPWR; and the waits use select, as poll does not take
// terminal devices there.
#pragma once

#include <csignal>

#undef NSIG
#define NSIG 32
#undef SIGRTMIN
#undef SIGRTMAX
#undef SIGPOLL
#undef SIGSTKFLT
#undef SIGPWR
#define WAIT_WITH_SELECT 1
