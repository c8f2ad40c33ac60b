// Runs the program as a child process, the way its users do.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// Limits of the harness: a program that runs longer than run_ms, or writes
// more than max_output bytes, is killed, so the test fails in good time.
constexpr int run_ms = 10000;
constexpr std::size_t max_output = std::size_t{4} << 20; // 4 MiB

// The program in a new session, with no controlling terminal, on the given
// descriptors of the test (-1: closed).
struct spawn_options {
    int in = -1;
    int out = -1;
    int err = 2;
    bool ignore_sigpipe = false;
    rlim_t file_size_limit = RLIM_INFINITY; // writes beyond it fail, SIGXFSZ ignored
};
pid_t spawn_program(const spawn_options &options);

// Reads `from` to its end, while writing `input` to `feed` (unless -1), and
// closes both. Kills the program past the harness's limits.
std::string collect_output(pid_t pid, int from, int feed = -1, const std::string &input = {});

// The program's status as from waitpid; killed first if it runs past run_ms.
int wait_status(pid_t pid);

// The program with standard input piped from `input` (or read from a file
// that holds it, where every read of a block is whole), in a new session
// with no controlling terminal, so that it never waits for a key.
struct piped_run {
    std::string out;
    int status; // as from waitpid
};
piped_run run_piped(const std::string &input, bool from_file = false);

// An unnamed temporary file, read and write; the test ends at once if there
// is none to be had.
std::FILE *temp_file();

// Exit status 1 from a normal exit, for EXPECT_EQ against piped_run::status.
int exited(int code);

// The program under a pseudo-terminal that is its controlling terminal, as a
// foreground job: its parent is a small job-control shell in the same session,
// so stop signals work as they do under a real shell. Standard output goes to
// the terminal; standard input is the terminal or a pipe fed from `piped`.
struct pty_options {
    bool stdin_is_tty = true;
    std::string piped;
    int ignored_signal = 0;  // a signal set to be ignored before the program starts
    std::string stdout_file; // standard output to this file instead of the terminal
    bool close_stderr = false;
    bool background = false;      // the shell keeps the terminal's foreground
    bool nonblocking_tty = false; // the terminal's descriptors with O_NONBLOCK
    bool tty_vmin_0 = false;      // the terminal non-canonical, reads not waiting (VMIN 0)
    // Preloads the tcsetattr fixture with these settings ("STOP_INTO=1", ...).
    std::vector<std::string> fixture;
};

// The terminal's normal modes, as opposed to those of the pause.
inline bool canonical_with_echo(const termios &t) {
    return (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

class pty_run {
  public:
    explicit pty_run(const pty_options &options = {});
    ~pty_run();
    pty_run(const pty_run &) = delete;
    pty_run &operator=(const pty_run &) = delete;

    void type(const std::string &keys);
    // Reads the screen until `text` appears after what earlier waits matched.
    bool wait_for(const std::string &text, int ms = 5000);
    // Everything that came to the screen after the last match, reading for `ms`.
    std::string settle(int ms);
    // Waits until the terminal is (raw) or is not (!raw) in the pause's mode.
    bool wait_raw(bool raw, int ms = 5000);
    termios modes() const;
    // The program's next stop or end as from waitpid (stopped, exited,
    // killed); -1 if none came in time. A continue that is quickly followed
    // by another stop may not be seen at all, so continues are passed over.
    int next_status(int ms = 5000);
    // What a shell does: put back the terminal's modes from before the run,
    // and bring the job to the foreground with SIGCONT (fg).
    void shell_sets_sane_modes() {
        tell_shell('s');
    }
    void shell_fg() {
        tell_shell('f');
    }
    pid_t pid() const {
        return program_;
    }
    const std::string &screen() const {
        return screen_;
    }

    // Chooses 3 at the menu and waits until the pause has the terminal.
    bool enter_pause();

  private:
    void read_screen(int ms);
    void tell_shell(char command);
    int master_ = -1;
    int report_ = -1;  // statuses from the shell
    int control_ = -1; // closed to let the shell end
    pid_t shell_ = -1;
    pid_t program_ = -1;
    bool program_ended_ = false;
    std::string screen_;
    std::size_t mark_ = 0;
};
