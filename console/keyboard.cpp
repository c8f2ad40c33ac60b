#include "console/console.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The keyboard is the controlling terminal, opened on the first wait and kept.
int tty = -2; // -2: not yet opened; -1: there is none
termios saved_modes;

// One read of the terminal may bring several codes (an arrow key sends three);
// each counts as a keystroke, so the later waits take them from here.
unsigned char keys[64];
std::size_t keys_pos = 0;
std::size_t keys_len = 0;

bool open_tty() {
    if (tty == -2)
        tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return tty >= 0;
}

void lose_tty() {
    close(tty);
    tty = -1;
}

} // namespace

int wait_key() {
    flush_output();
    if (keys_pos < keys_len)
        return keys[keys_pos++];
    if (!open_tty())
        return -1;
    if (tcgetattr(tty, &saved_modes) != 0) {
        lose_tty();
        return -1;
    }
    termios raw = saved_modes;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &raw);

    ssize_t r;
    do
        r = read(tty, keys, sizeof keys);
    while (r < 0 && errno == EINTR);

    // TCSANOW, not TCSAFLUSH: what the user typed ahead must stay.
    tcsetattr(tty, TCSANOW, &saved_modes);
    if (r <= 0) {
        lose_tty(); // end of file or a hung-up terminal: no keyboard any more
        return -1;
    }
    keys_len = static_cast<std::size_t>(r);
    keys_pos = 1;
    return keys[0];
}
