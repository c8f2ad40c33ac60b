// Runs the program as a child process, the way its users do.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

// Limits of the harness: a program that runs longer than run_ms, or writes
// more than max_output bytes, is killed, so the test fails in good time.
constexpr int run_ms = 30000;
// How long the harness waits for an answer that must come (a prompt, a
// status, the terminal's modes): long enough for a machine loaded several
// times over, and it costs nothing when the answer comes. A check that
// nothing comes waits for a time of its own, given at the call.
constexpr int answer_ms = 20000;
constexpr std::size_t max_output = std::size_t{4} << 20; // 4 MiB

// The program in a new session, with no controlling terminal, on the given
// descriptors of the test (-1: closed).
struct spawn_options {
    int in = -1;
    int out = -1;
    int err = 2;
    bool ignore_sigpipe = false;
    rlim_t file_size_limit = RLIM_INFINITY; // writes beyond it fail, SIGXFSZ ignored
    // The call fixture preloaded with these settings (as pty_options'), its
    // lines written to fixture_out (a file of the test's: fixture_lines).
    std::vector<std::string> fixture;
    int fixture_out = -1;
};
pid_t spawn_program(const spawn_options &options);
// The fixture's trace lines in a file that a spawned program wrote them to.
std::vector<std::string> fixture_lines(std::FILE *from);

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

// A file of the test's own for the program's standard output: made empty,
// removed when the test is done with it.
class scratch_file {
  public:
    scratch_file();
    ~scratch_file();
    scratch_file(const scratch_file &) = delete;
    scratch_file &operator=(const scratch_file &) = delete;
    const std::string &path() const {
        return path_;
    }
    std::string contents() const;

  private:
    std::string path_;
};

// Exit status 1 from a normal exit, for EXPECT_EQ against piped_run::status.
int exited(int code);

// Portable pieces of the harness.
// A pipe whose two ends are closed on exec; ends the test run if none is to be had.
void make_pipe(int fds[2]);
// A pseudo-terminal's master, closed on exec, with the name of its slave.
// Where the system gives none, the test is skipped (skip_test).
int open_pty_master(std::string &slave_name);
// Ends the test's process at once with skip_status, having written the
// reason; for a missing facility found deep in the harness, where GTEST_SKIP
// cannot stop the test.
constexpr int skip_status = 77;
[[noreturn]] void skip_test(const std::string &reason);
// The program's blocked, ignored and caught signals as /proc/<pid>/status
// shows them ("SigBlk: ...\nSigIgn: ...\nSigCgt: ...\n"); empty where the
// system has no such /proc.
std::string signal_sets(pid_t pid);
bool have_proc_signal_sets();

// The settings of the call fixture (see call_fixture.cpp): the n-th call
// named `call` sends the program `sig` right after it, or right before.
std::string signal_at(const std::string &call, int n, int sig, bool before = false);
// The n-th call named `call` fails with `error` instead of running.
std::string fail_at(const std::string &call, int n, int error);
// Each call named `call` from the n-th to the m-th fails so.
std::string fail_from(const std::string &call, int n, int m, int error);
// The n-th read or write named `call` transfers at most half its bytes.
std::string short_at(const std::string &call, int n);
// Right before the n-th call named `call`, another reader of the terminal
// takes what was typed there and not read yet.
std::string take_input_at(const std::string &call, int n);
// The call the pause sleeps in, as the fixture names it: ppoll, or pselect
// where the sleep takes low descriptors only (macOS).
std::string sleep_call();
// The name a trace line gives its call, and which one of that name it is,
// as "name:n" for signal_at and the others: the i-th line of `calls`.
std::string call_at(const std::vector<std::string> &calls, std::size_t i);

// The program under a pseudo-terminal that is its controlling terminal, as a
// foreground job: its parent is a small job-control shell in the same session,
// so stop signals work as they do under a real shell. Standard output goes to
// the terminal; standard input is the terminal or a pipe fed from `piped`.
struct pty_options {
    bool stdin_is_tty = true;
    std::string piped;
    bool keep_stdin_open = false; // the pipe stays open for pty_run::feed
    int ignored_signal = 0;       // a signal set to be ignored before the program starts
    int blocked_signal = 0;       // a signal blocked in the mask that the program inherits
    std::string stdout_file;      // standard output to this file instead of the terminal
    rlim_t file_size_limit = RLIM_INFINITY; // writes beyond it fail, SIGXFSZ ignored
    bool close_stderr = false;
    bool background = false;      // the shell keeps the terminal's foreground
    bool nonblocking_tty = false; // the terminal's descriptors with O_NONBLOCK
    bool tty_vmin_0 = false;      // the terminal non-canonical, reads not waiting (VMIN 0)
    bool tostop = false;          // TOSTOP set on the terminal before the program starts
    bool iutf8 = false;           // IUTF8 set on the terminal before the program starts, else clear
    // Descriptors 3 to 1023 open when the program starts, and its open-file
    // limit raised to the hard limit, as some daemons and IDEs start programs.
    bool low_descriptors_taken = false;
    // The program is the first process of its own session, the terminal its
    // controlling terminal, as under ssh -t, tmux or script: its process
    // group is orphaned. The shell, in another session, is still its parent.
    bool session_leader = false;
    // The program is PID 1 of a new PID namespace (see pid_namespaces_work).
    bool pid_namespace = false;
    // The program is the second member of a pipeline job (cat cmds | slot_queue):
    // the group's leader feeds `piped` into its standard input.
    bool pipeline_member = false;
    // Standard output is a terminal of another session (other_screen).
    bool stdout_other_terminal = false;
    // Preloads the call fixture with these settings ("TRACE=1", signal_at(...),
    // ...); settings of one name are joined into its list. The test fails if
    // the fixture does not load; fixture_available() tells whether it can.
    std::vector<std::string> fixture;
};

// Options for the program with standard input a pipe fed `piped`, as a
// script feeds it, while its keys come from the terminal.
inline pty_options piped_stdin(std::string piped) {
    pty_options options;
    options.stdin_is_tty = false;
    options.piped = std::move(piped);
    return options;
}

// The terminal's normal modes, as opposed to those of the pause.
inline bool canonical_with_echo(const termios &t) {
    return (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

// The lflag and control characters of two modes are the same.
inline bool same_line_modes(const termios &a, const termios &b) {
    return a.c_lflag == b.c_lflag &&
           std::string(a.c_cc, a.c_cc + NCCS) == std::string(b.c_cc, b.c_cc + NCCS);
}

// Skips the test, from its own body, where the call fixture cannot be
// preloaded (pty_run::fixture_available); more of the reason may follow
// with <<.
#define SKIP_UNLESS_FIXTURE_LOADS()                                                                \
    if (pty_run::fixture_available()) {                                                            \
    } else                                                                                         \
        GTEST_SKIP() << "the loader here cannot preload the call fixture"

class pty_run {
  public:
    explicit pty_run(const pty_options &options = {});
    ~pty_run();
    pty_run(const pty_run &) = delete;
    pty_run &operator=(const pty_run &) = delete;

    // Whether this system can preload the call fixture; where not, a test
    // that needs it is skipped.
    static bool fixture_available();
    // Whether this machine lets the harness start a new PID namespace.
    static bool pid_namespaces_work();

    void type(const std::string &keys);
    // Writes more to the program's standard input (keep_stdin_open).
    void feed(const std::string &text);
    // Reads the screen until `text` appears after what earlier waits matched.
    bool wait_for(const std::string &text, int ms = answer_ms);
    // Everything that came to the screen after the last match, reading for `ms`.
    std::string settle(int ms);
    // Waits until the terminal is (raw) or is not (!raw) in the pause's mode.
    bool wait_raw(bool raw, int ms = answer_ms);
    // Waits until the terminal holds back its output (Ctrl-S), or (!stopped)
    // sends it on again (Ctrl-Q).
    bool wait_output_stopped(bool stopped, int ms = answer_ms);
    termios modes() const;
    // What is still in the terminal's input, waiting to be read, once `ms`
    // have passed for what was typed to arrive; read on a descriptor of the
    // test's own, which switches line mode off for it. For after the exit.
    std::string typed_ahead(int ms = 100);
    // What another process does with stty: sets the terminal's modes, on its
    // slave side (or on the master).
    void stty(const termios &modes, bool on_master = false);
    // The program's next stop or end as from waitpid (stopped, exited,
    // killed); -1 if none came in time. A continue that is quickly followed
    // by another stop may not be seen at all, so continues are passed over.
    int next_status(int ms = answer_ms);
    // What a shell does: put back the terminal's modes from before the run,
    // bring the job to the foreground with SIGCONT (fg), or continue it in
    // the background, the shell holding the terminal (bg).
    void shell_sets_sane_modes() {
        tell_shell('s');
    }
    // Each returns once the terminal's foreground is what the shell made it.
    void shell_fg();
    void shell_bg();
    // The shell takes the terminal's foreground back, without a stop or a
    // continue for the program (as ksh does when a pipeline's last member ends).
    void shell_takes_terminal();
    void kill_program(int sig);
    pid_t pid() const {
        return program_;
    }
    const std::string &screen() const {
        return screen_;
    }
    // The other terminal's screen (stdout_other_terminal), after reading it for `ms`.
    const std::string &other_screen(int ms = 0);
    // The fixture's trace lines so far (TRACE=1), once no new one has come
    // for `quiet_ms`: "<name> <result> <errno>" for each call, with the
    // timeout in microseconds after it for a sleep (-1: none), "signal
    // <signo>" for each signal that its settings sent, in their order.
    const std::vector<std::string> &calls(int quiet_ms = 100);
    bool fixture_loaded() const {
        return fixture_loaded_;
    }

    // Waits until a pause shows its prompt and has the terminal in its modes.
    bool wait_for_pause();
    // Chooses 3 at the menu and waits until the pause has the terminal.
    bool enter_pause();
    // The same, at a menu whose prompt an earlier wait has already matched.
    bool pause_from_menu();
    // Chooses the exit at the menu (6 and Enter), and returns the program's
    // end as next_status gives it: exited(1) when it has gone as it should.
    int choose_exit();

  private:
    void feed_stdin(const pty_options &options, int feed);
    void wait_for_the_fixture();
    void read_screen(int ms);
    void tell_shell(char command);
    void wait_foreground(bool fg);
    void take_fixture_lines(const char *bytes, std::size_t n);
    int master_ = -1;
    int other_master_ = -1;
    int fixture_ = -1; // the fixture's lines
    int feed_ = -1;    // the program's standard input, while kept open
    int report_ = -1;  // statuses from the shell
    int control_ = -1; // closed to let the shell end
    pid_t shell_ = -1;
    pid_t other_session_ = -1;
    int other_control_ = -1;
    pid_t program_ = -1;
    bool program_ended_ = false;
    bool fixture_loaded_ = false;
    std::string slave_name_;
    std::string screen_;
    std::string other_screen_;
    std::string fixture_text_; // a line not yet whole
    std::vector<std::string> calls_;
    std::size_t mark_ = 0;
};
