// What the POSIX console files share among themselves.
#pragma once

// Waits until fd is ready for the poll events asked for, after a read or write
// that would have blocked. Returns the events that came (0 if poll failed).
short wait_ready(int fd, short events);
