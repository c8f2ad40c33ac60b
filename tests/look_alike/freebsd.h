// Included by the console's POSIX files in a test build, after the system's
// headers: the signal numbering of FreeBSD on this system. NSIG is 32 while
// the real-time signals run from 65 to 126, which are no signals here; there
// is no SIGPOLL (SIGIO is ignored by default there), SIGSTKFLT or SIGPWR.
#pragma once

#include <csignal>

#undef NSIG
#define NSIG 32
#undef SIGRTMIN
#define SIGRTMIN 65
#undef SIGRTMAX
#define SIGRTMAX 126
#undef SIGPOLL
#undef SIGSTKFLT
#undef SIGPWR
