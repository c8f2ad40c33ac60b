// Preloaded into the program by the tests, to make the narrow windows of the
// pause certain. It wraps tcsetattr, as told by the environment:
//   STOP_INTO=1,3  sends the program SIGTSTP from inside the 1st and the 3rd
//                  call that switches line mode off;
//   STOP_OUT=2     the same for the 2nd call that switches it back on;
//   MARK=1         before each call writes "[into]" or "[out]" to the
//                  terminal; before a call that switches line mode back on it
//                  then sleeps 300 ms, so that the test can type in that moment.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

namespace {

using tcsetattr_fn = int (*)(int, int, const termios *);

// Whether the list of numbers in the variable `name` holds `call`.
bool listed(const char *name, long call) {
    const char *p = std::getenv(name);
    while (p && *p) {
        char *end;
        if (std::strtol(p, &end, 10) == call && end != p)
            return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

int calls_into = 0; // calls that switch line mode off
int calls_out = 0;  // calls that switch it on

} // namespace

extern "C" int tcsetattr(int fd, int when, const termios *modes) {
    static auto real = reinterpret_cast<tcsetattr_fn>(dlsym(RTLD_NEXT, "tcsetattr"));
    const bool out = (modes->c_lflag & ICANON) != 0;
    if (listed("MARK", 1)) {
        const char *mark = out ? "[out]" : "[into]";
        if (write(fd, mark, std::strlen(mark)) < 0)
            std::abort();
        if (out)
            usleep(300000);
    }
    int r = real(fd, when, modes);
    if (out ? listed("STOP_OUT", ++calls_out) : listed("STOP_INTO", ++calls_into))
        kill(getpid(), SIGTSTP);
    return r;
}
