#include "child.h"
#include "console/posix/posix.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h> // unshare, for a new PID namespace
#endif

extern char **environ;

namespace {

const char *const program_path = SLOT_QUEUE_PATH;

using clock_type = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Part of a millisecond
// counts as none: 0.6 ms left gives 0, which the callers treat as the deadline reached.
int ms_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void close_on_exec(int fd) {
    if (fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC) != 0)
        std::abort();
}

// The descriptor that the fixture writes its lines to, in the program.
constexpr int fixture_fd = 63;

} // namespace

// Both ends close on exec, so the program inherits only what was put in place for it with dup2. A
// stray copy of a write end in the program would keep its reader from ever seeing the end of
// input.
void make_pipe(int fds[2]) {
#ifdef SLOT_QUEUE_HAVE_PIPE2
    if (pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
#else
    // No other thread forks meanwhile: the harness has one.
    if (pipe(fds) != 0)
        std::abort();
    close_on_exec(fds[0]);
    close_on_exec(fds[1]);
#endif
}

int open_pty_master(std::string &slave_name) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        skip_test("no pseudo-terminal here (a build chroot without devpts?): posix_openpt: " +
                  std::string(std::strerror(errno)));
    close_on_exec(master);
    const char *name = ptsname(master);
    if (!name)
        skip_test("no name for the pseudo-terminal: ptsname: " + std::string(std::strerror(errno)));
    slave_name = name;
    // Where /dev/ptmx is a bind of devpts's own and /dev/pts is hidden (some
    // containers and chroot builders), the master opens and its slave not.
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        skip_test("no pseudo-terminal here (/dev/pts hidden?): its slave does not open: " +
                  std::string(std::strerror(errno)));
    close(slave);
    return master;
}

void skip_test(const std::string &reason) {
    // CTest runs each test in a process of its own and counts this status as
    // a skip (SKIP_RETURN_CODE); GoogleTest cannot skip from inside a test's
    // helpers, whose callers would go on with a harness that is not there.
    std::printf("\nSKIPPED: %s\n", reason.c_str());
    // _Exit neither flushes stdio nor runs destructors, so without this the reason could be lost.
    std::fflush(stdout);
    std::_Exit(skip_status);
}

// Gives the blocked, ignored and caught masks as the kernel prints them, one per line, so two
// results can be compared as text. Where /proc has no such file the result is empty, which
// have_proc_signal_sets relies on.
std::string signal_sets(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line, sets;
    while (std::getline(status, line))
        if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:") ||
            line.starts_with("SigCgt:"))
            sets += line + "\n";
    return sets;
}

bool have_proc_signal_sets() {
    return !signal_sets(getpid()).empty();
}

// Builds one setting for pty_options::fixture: signal_at("read@tty", 1, 2, true) gives
// "SIGNAL_AT=read@tty:1:2:before". Several settings of the same name may be given, as
// program_environment joins them.
std::string signal_at(const std::string &call, int n, int sig, bool before) {
    return "SIGNAL_AT=" + call + ":" + std::to_string(n) + ":" + std::to_string(sig) +
           (before ? ":before" : "");
}

std::string fail_at(const std::string &call, int n, int error) {
    return "FAIL_AT=" + call + ":" + std::to_string(n) + ":" + std::to_string(error);
}

std::string fail_from(const std::string &call, int n, int m, int error) {
    return "FAIL_AT=" + call + ":" + std::to_string(n) + "-" + std::to_string(m) + ":" +
           std::to_string(error);
}

std::string short_at(const std::string &call, int n) {
    return "SHORT_AT=" + call + ":" + std::to_string(n);
}

std::string take_input_at(const std::string &call, int n) {
    return "TAKE_INPUT_AT=" + call + ":" + std::to_string(n);
}

std::string sleep_call() {
    return can_sleep_on(FD_SETSIZE) ? "ppoll" : "pselect";
}

// Turns a line of the trace into the "<call>:<n>" form of the fixture's rules by counting the
// lines of the same name up to and including it. With the lines "read@tty 1 0", "poll@tty 1 0",
// "read@tty 1 0", i = 2 gives "read@tty:2". An i past the end throws from at().
std::string call_at(const std::vector<std::string> &calls, std::size_t i) {
    auto name_of = [](const std::string &line) { return line.substr(0, line.find(' ')); };
    std::string name = name_of(calls.at(i));
    int n = 0;
    for (std::size_t j = 0; j <= i; ++j)
        n += name_of(calls[j]) == name;
    return name + ":" + std::to_string(n);
}

std::FILE *temp_file() {
    std::FILE *file = std::tmpfile();
    if (file == nullptr)
        std::abort();
    return file;
}

scratch_file::scratch_file() {
    char path[] = "/tmp/slot_queue_out.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    // Only the name is needed: the program opens the file itself, and contents reads it anew each
    // time. The empty file stays in place until the destructor removes it.
    close(fd);
    path_ = path;
}

scratch_file::~scratch_file() {
    std::remove(path_.c_str());
}

std::string scratch_file::contents() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The wait status of a normal end holds the exit code in its second byte, so exited(1) is 256 and
// can be compared directly with what wait_status and next_status return.
int exited(int code) {
    return code << 8;
}

namespace {

// The environment of the program: the test's, and what loads the fixture.
std::vector<std::string> program_environment(const std::vector<std::string> &fixture) {
    std::map<std::string, std::string> settings; // of the fixture, lists joined
    for (const std::string &s : fixture) {
        std::size_t eq = s.find('=');
        std::string name = s.substr(0, eq), value = eq == std::string::npos ? "" : s.substr(eq + 1);
        std::string &list = settings[name];
        list += (list.empty() ? "" : ",") + value;
    }
    std::string library_path;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!fixture.empty() && name == "LD_LIBRARY_PATH")
            library_path = entry.substr(entry.find('=') + 1);
        else if (fixture.empty() ||
                 (settings.count(name) == 0 && name != "LD_PRELOAD" && name != "ASAN_OPTIONS"))
            env.push_back(entry);
    }
#ifdef SLOT_QUEUE_FIXTURE_NAME
    if (!fixture.empty()) {
        // The loader splits LD_PRELOAD at spaces, LD_LIBRARY_PATH only at
        // colons: a plain file name in one, its folder in the other.
        env.push_back("LD_PRELOAD=" SLOT_QUEUE_FIXTURE_NAME);
        env.push_back("LD_LIBRARY_PATH=" SLOT_QUEUE_FIXTURE_DIR +
                      (library_path.empty() ? "" : ":" + library_path));
        const char *asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") +
                      (asan && *asan ? std::string(":") + asan : ""));
        env.push_back("SLOT_QUEUE_FIXTURE_FD=" + std::to_string(fixture_fd));
        for (const auto &[name, value] : settings)
            env.push_back(name + "=" + value);
    }
#endif
    return env;
}

} // namespace

pid_t spawn_program(const spawn_options &options) {
    pid_t pid = fork();
    if (pid != 0) {
        if (pid < 0)
            std::abort();
        return pid;
    }
    setsid();
    signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (options.file_size_limit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{options.file_size_limit, options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Out of the way of 0 to 2 first, so that no dup2 overwrites another's source.
    int in = options.in >= 0 ? fcntl(options.in, F_DUPFD_CLOEXEC, 3) : -1;
    int out = options.out >= 0 ? fcntl(options.out, F_DUPFD_CLOEXEC, 3) : -1;
    int err = options.err >= 0 ? fcntl(options.err, F_DUPFD_CLOEXEC, 3) : -1;
    int fds[] = {in, out, err};
    for (int fd = 0; fd < 3; ++fd)
        if (fds[fd] < 0 ? close(fd) != 0 && errno != EBADF : dup2(fds[fd], fd) != fd)
            _exit(126);
    char *argv[] = {const_cast<char *>(program_path), nullptr};
    if (options.fixture.empty())
        execve(program_path, argv, environ);
    if (dup2(options.fixture_out, fixture_fd) != fixture_fd)
        _exit(126);
    std::vector<std::string> env_strings = program_environment(options.fixture);
    std::vector<char *> env;
    for (std::string &e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);
    execve(program_path, argv, env.data());
    _exit(127);
}

std::vector<std::string> fixture_lines(std::FILE *from) {
    std::vector<std::string> lines;
    std::fflush(from);
    std::rewind(from);
    char line[256];
    while (std::fgets(line, sizeof line, from)) {
        std::string l = line;
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        if (!l.starts_with("loaded "))
            lines.push_back(l);
    }
    return lines;
}

// Takes over both descriptors and closes them on every path. It returns what was read up to the
// end of the output, the time limit or max_output; the child is left for wait_status to reap.
std::string collect_output(pid_t pid, int from, int feed, const std::string &input) {
    std::string out;
    std::size_t fed = 0;
    // With nothing to feed, the program must see the end of its input at once. After that feed is
    // -1, which poll skips and which keeps the pipe from being closed twice.
    if (feed >= 0 && input.empty())
        close(feed);
    if (input.empty())
        feed = -1;
    else
        fcntl(feed, F_SETFL, O_NONBLOCK); // a write never blocks the reading
    auto deadline = clock_type::now() + std::chrono::milliseconds(run_ms);
    for (;;) {
        if (ms_left(deadline) == 0 || out.size() >= max_output) {
            kill(pid, SIGKILL); // hung or runaway: the test sees the status
            break;
        }
        // Feed the input and drain the output together, so neither pipe fills up.
        pollfd fds[2] = {{from, POLLIN, 0}, {feed, POLLOUT, 0}};
        // A timeout or an interrupted poll goes back to the top, where the deadline alone decides
        // whether the run is killed.
        if (poll(fds, 2, ms_left(deadline)) <= 0)
            continue;
        // Also set when the reader has closed its end: the write then fails with EPIPE, the rest
        // of the input is dropped and the pipe is closed. This needs SIGPIPE ignored in the test
        // process. EAGAIN leaves fed as it is, for another try.
        if (fds[1].revents) {
            ssize_t w = write(feed, input.data() + fed, input.size() - fed);
            if (w > 0)
                fed += static_cast<std::size_t>(w);
            else if (errno != EAGAIN)
                fed = input.size(); // the program reads no more
            if (fed == input.size()) {
                close(feed);
                feed = -1;
            }
        }
        if (fds[0].revents) {
            char buf[65536];
            ssize_t r = read(from, buf, sizeof buf);
            // 0 means that every write end is closed, which takes more than the program's end if a
            // child of it still holds one.
            if (r <= 0)
                break;
            out.append(buf, static_cast<std::size_t>(r));
        }
    }
    if (feed >= 0)
        close(feed);
    close(from);
    return out;
}

// Reaps the child. Past the deadline it sends SIGKILL, which ends a stopped child too, and goes on
// polling until the status is there. The result is the raw status, or -1 if there was no such
// child to wait for.
int wait_status(pid_t pid) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(run_ms);
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (ms_left(deadline) == 0)
            kill(pid, SIGKILL);
        usleep(1000);
    }
    return status;
}

piped_run run_piped(const std::string &input, bool from_file) {
    int in[2], out[2];
    make_pipe(in);
    make_pipe(out);
    // The program's input becomes a rewound regular file in place of the pipe's read end. The
    // write end is still open, and collect_output closes it because it is handed an empty input.
    if (from_file) {
        close(in[0]);
        in[0] = fileno(temp_file());
        if (write(in[0], input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
            lseek(in[0], 0, SEEK_SET) != 0)
            std::abort();
    }
    signal(SIGPIPE, SIG_IGN); // a program that stops reading must not kill the test
    spawn_options options;
    options.in = in[0];
    options.out = out[1];
    pid_t pid = spawn_program(options);
    // The test's copies of the program's ends must go before the output is collected: an open
    // out[1] here would keep from from reaching its end, and the run would last until the time
    // limit.
    close(in[0]);
    close(out[1]);
    piped_run result;
    result.out = collect_output(pid, out[0], in[1], from_file ? std::string() : input);
    result.status = wait_status(pid);
    return result;
}

#ifdef SLOT_QUEUE_FIXTURE_NAME
namespace {

// Whether the loader here preloads a library named in LD_PRELOAD at all
// (macOS's, for one, does not): a copy of the fixture in a folder of a plain
// name, preloaded by its full path into a run of the program that ends at
// once, must say that it loaded. That leaves the test runs their own way of
// loading it, which must then work.
bool loader_preloads() {
    char dir[] = "/tmp/slot_queue_preload.XXXXXX";
    if (!mkdtemp(dir))
        return false;
    const std::string copy = std::string(dir) + "/" SLOT_QUEUE_FIXTURE_NAME;
    {
        std::ifstream from(SLOT_QUEUE_FIXTURE_DIR "/" SLOT_QUEUE_FIXTURE_NAME, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    // The fixture announces itself here with a "loaded" line. If the loader ignores LD_PRELOAD the
    // pipe just ends empty when the program does, so either case gives an answer.
    int lines[2];
    make_pipe(lines);
    std::string preload = "LD_PRELOAD=" + copy;
    std::string fd = "SLOT_QUEUE_FIXTURE_FD=" + std::to_string(fixture_fd);
    // A program built with AddressSanitizer refuses to start when another library is loaded ahead
    // of the sanitizer's runtime, as a preloaded one is; this turns that check off.
    char asan[] = "ASAN_OPTIONS=verify_asan_link_order=0";
    char *env[] = {preload.data(), fd.data(), asan, nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        // Input from /dev/null is at its end from the start, so the program leaves at its first
        // prompt and the probe doesn't wait for a key.
        int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) != 0 || dup2(null, 1) != 1 ||
            dup2(lines[1], fixture_fd) != fixture_fd)
            _exit(126);
        char *argv[] = {const_cast<char *>(program_path), nullptr};
        execve(program_path, argv, env);
        _exit(127);
    }
    close(lines[1]);
    std::string said;
    char buf[256];
    pollfd p{lines[0], POLLIN, 0};
    ssize_t r;
    while (poll(&p, 1, run_ms) > 0 && (r = read(lines[0], buf, sizeof buf)) > 0)
        said.append(buf, static_cast<std::size_t>(r));
    close(lines[0]);
    wait_status(pid);
    unlink(copy.c_str());
    rmdir(dir);
    return said.starts_with("loaded ");
}

} // namespace
#endif

bool pty_run::fixture_available() {
#ifdef SLOT_QUEUE_FIXTURE_NAME
    // The probe starts a whole run of the program, so its answer is kept for the life of the test
    // process.
    static const bool preloads = loader_preloads();
    return preloads;
#else
    return false;
#endif
}

bool pty_run::pid_namespaces_work() {
#ifdef CLONE_NEWPID
    static int works = -1;
    if (works < 0) {
        pid_t child = fork();
        if (child == 0) {
            // unshare leaves its caller where it is; only children forked afterwards enter the new
            // namespace, the first as PID 1. It is tried in a child so that later forks of the
            // test process itself stay where they belong.
            if (unshare(CLONE_NEWPID) != 0)
                _exit(1);
            pid_t first = fork();
            if (first == 0)
                _exit(getpid() == 1 ? 0 : 1);
            int status;
            _exit(first > 0 && waitpid(first, &status, 0) == first && status == 0 ? 0 : 1);
        }
        int status = -1;
        works = child > 0 && waitpid(child, &status, 0) == child && status == 0;
    }
    return works == 1;
#else
    return false;
#endif
}

namespace {

// A session that has the other terminal as its controlling terminal; it
// ends when `control` is closed.
pid_t hold_other_session(const std::string &slave, int &control) {
    int fds[2], ready[2];
    make_pipe(fds);
    make_pipe(ready);
    pid_t holder = fork();
    if (holder == 0) {
        close(fds[1]);
        close(ready[0]);
        // Only a session leader that has no controlling terminal yet can take one with TIOCSCTTY.
        setsid();
        int tty = open(slave.c_str(), O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0)
            _exit(120);
        // The parent waits for this byte, so when hold_other_session returns the terminal already
        // belongs to the other session. A holder that failed closes the pipe instead, and the
        // parent's read comes back short.
        char c = 'r';
        if (write(ready[1], &c, 1) != 1)
            _exit(121);
        while (read(fds[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(fds[0]);
    close(ready[1]);
    char c;
    if (holder < 0 || read(ready[0], &c, 1) != 1)
        std::abort();
    close(ready[0]);
    control = fds[1];
    return holder;
}

// The pipes between the test, the shell and the program.
struct pty_pipes {
    int report[2];             // the shell's reports: the program's pid, then its statuses
    int control[2];            // the test's commands to the shell
    int feed[2];               // the program's standard input, where piped
    int fixture[2] = {-1, -1}; // the call fixture's lines, where it is loaded
};

pty_pipes make_pty_pipes(const pty_options &options) {
    pty_pipes p;
    make_pipe(p.report);
    make_pipe(p.control);
    make_pipe(p.feed);
    if (!options.fixture.empty())
        make_pipe(p.fixture);
    return p;
}

bool stdin_piped(const pty_options &options) {
    return !options.stdin_is_tty || options.pipeline_member;
}

// The terminal: the shell leads a new session on it, or, when the program
// is to lead its own, a session without one. Its modes as the options set
// them before the program starts. Returns the shell's descriptor of it.
int open_shells_terminal(const pty_options &options, const char *slave) {
    setsid();
    int tty = open(slave, options.session_leader ? O_RDWR | O_NOCTTY : O_RDWR);
    if (tty < 0 || (!options.session_leader && ioctl(tty, TIOCSCTTY, 0) != 0))
        _exit(120);
    termios start;
    tcgetattr(tty, &start);
    if (options.tostop)
        start.c_lflag |= TOSTOP;
#ifdef IUTF8
    if (options.iutf8)
        start.c_iflag |= IUTF8;
    else
        start.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
#endif
    tcsetattr(tty, TCSANOW, &start);
    return tty;
}

// The first member of a pipeline job (cat cmds | slot_queue): it leads the
// job's process group, feeds `piped` into the program's standard input and
// ends. Returns its pid.
pid_t start_pipeline_leader(const pty_options &options, int tty, const pty_pipes &pipes) {
    pid_t leader = fork();
    if (leader == 0) {
        setpgid(0, 0);
        close(pipes.feed[0]);
        if (!options.background)
            tcsetpgrp(tty, getpid());
        signal(SIGPIPE, SIG_DFL);
        signal(SIGTTOU, SIG_DFL);
        std::size_t fed = 0;
        while (fed < options.piped.size()) {
            ssize_t w =
                write(pipes.feed[1], options.piped.data() + fed, options.piped.size() - fed);
            if (w <= 0)
                break;
            fed += static_cast<std::size_t>(w);
        }
        _exit(0);
    }
    setpgid(leader, leader);
    return leader;
}

// In the program's process: its process group (the pipeline's, when it is
// a member) in the terminal's foreground, or a session of its own. Returns
// its descriptor of the terminal.
int join_the_job(const pty_options &options, const char *slave, int tty, pid_t leader) {
    if (options.session_leader) {
        close(tty);
        setsid();
        tty = open(slave, O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0)
            _exit(125);
        return tty;
    }
    setpgid(0, leader > 0 ? leader : 0);
    if (!options.background)
        tcsetpgrp(tty, leader > 0 ? leader : getpid());
    return tty;
}

// In the program's process: every action at its default, whatever the test
// process ignores (SIGPIPE), and the options' own signals and limits.
void set_signals_and_limits(const pty_options &options) {
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    if (options.ignored_signal)
        signal(options.ignored_signal, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    if (options.blocked_signal)
        sigaddset(&mask, options.blocked_signal);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{options.file_size_limit, options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// In the program's process: descriptors 3 to 1023 open, and the open-file
// limit raised to the hard limit.
void take_low_descriptors() {
    rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Every one that is free or would be closed on exec.
    int null = open("/dev/null", O_RDWR);
    for (int fd = 3; fd < 1024; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (fd != null && (flags < 0 || (flags & FD_CLOEXEC)) && dup2(null, fd) != fd)
            _exit(119);
    }
}

// In the program's process: the terminal as the options have it, and
// standard input, output and error.
void set_descriptors(const pty_options &options, int tty, const pty_pipes &pipes,
                     const std::string &other_slave) {
    if (options.nonblocking_tty)
        fcntl(tty, F_SETFL, fcntl(tty, F_GETFL) | O_NONBLOCK);
    if (options.tty_vmin_0) {
        termios t;
        tcgetattr(tty, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(tty, TCSANOW, &t);
    }
    if (pipes.fixture[1] >= 0 && dup2(pipes.fixture[1], fixture_fd) != fixture_fd)
        _exit(123);
    dup2(stdin_piped(options) ? pipes.feed[0] : tty, 0);
    if (options.stdout_other_terminal) {
        int other = open(other_slave.c_str(), O_WRONLY | O_NOCTTY);
        if (other < 0 || dup2(other, 1) != 1)
            _exit(122);
    } else if (options.stdout_file.empty()) {
        dup2(tty, 1);
    } else if (int f = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
               f < 0 || dup2(f, 1) != 1) {
        _exit(122);
    }
    dup2(tty, 2);
    if (tty > 2)
        close(tty); // the shell's own, as a shell keeps its terminal from its jobs
    if (options.close_stderr)
        close(2);
    if (options.low_descriptors_taken)
        take_low_descriptors();
}

// The shell's loop once the job runs: it reports the job's changes of state
// and acts on the test's commands, and ends when the test closes the
// control pipe.
[[noreturn]] void shell_loop(int tty, pid_t job, pid_t group, pid_t leader, const termios &sane,
                             const pty_pipes &pipes) {
    bool job_over = false;
    for (;;) {
        int status;
        while (!job_over && waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) > 0) {
            if (write(pipes.report[1], &status, sizeof status) != sizeof status)
                _exit(121);
            job_over = WIFEXITED(status) || WIFSIGNALED(status);
        }
        if (leader > 0 && waitpid(leader, &status, WNOHANG) == leader)
            leader = 0; // the leader's group lives on in the program
        pollfd fd{pipes.control[0], POLLIN, 0};
        if (poll(&fd, 1, 5) <= 0)
            continue;
        char command;
        if (read(pipes.control[0], &command, 1) <= 0)
            break;
        if (command == 's') {
            tcsetattr(tty, TCSANOW, &sane);
        } else if (command == 'f') {
            tcsetpgrp(tty, group);
            kill(-group, SIGCONT);
        } else if (command == 'b') {
            tcsetpgrp(tty, getpgrp());
            kill(-group, SIGCONT);
        } else if (command == 't') {
            tcsetpgrp(tty, getpgrp());
        }
    }
    _exit(0);
}

// The small job-control shell: it starts the program as a job of its own
// (or of a pipeline's), in the foreground unless the options say otherwise,
// and reports its pid.
[[noreturn]] void run_shell(const pty_options &options, const char *slave,
                            const std::string &other_slave, const pty_pipes &pipes,
                            char *const env[]) {
    int tty = open_shells_terminal(options, slave);
    termios sane;
    tcgetattr(tty, &sane);
    signal(SIGTTOU, SIG_IGN);
    pid_t leader = options.pipeline_member ? start_pipeline_leader(options, tty, pipes) : -1;
    close(pipes.feed[1]);
#ifdef CLONE_NEWPID
    if (options.pid_namespace && unshare(CLONE_NEWPID) != 0)
        _exit(124);
#endif
    pid_t job = fork();
    if (job == 0) {
        tty = join_the_job(options, slave, tty, leader);
        set_signals_and_limits(options);
        set_descriptors(options, tty, pipes, other_slave);
        char *argv[] = {const_cast<char *>(program_path), nullptr};
        execve(program_path, argv, env);
        _exit(127);
    }
    close(pipes.feed[0]);
    if (pipes.fixture[1] >= 0)
        close(pipes.fixture[1]);
    const pid_t group = leader > 0 ? leader : job;
    if (!options.session_leader) {
        setpgid(job, group);
        if (!options.background)
            tcsetpgrp(tty, group);
    }
    if (write(pipes.report[1], &job, sizeof job) != sizeof job)
        _exit(121);
    shell_loop(tty, job, group, leader, sane, pipes);
}

} // namespace

pty_run::pty_run(const pty_options &options) {
    master_ = open_pty_master(slave_name_);
    std::string other_slave;
    if (options.stdout_other_terminal) {
        other_master_ = open_pty_master(other_slave);
        other_session_ = hold_other_session(other_slave, other_control_);
    }
    pty_pipes pipes = make_pty_pipes(options);
    std::vector<std::string> env_strings = program_environment(options.fixture);
    std::vector<char *> env;
    for (std::string &e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);

    shell_ = fork();
    if (shell_ == 0) {
        close(master_);
        close(pipes.report[0]);
        close(pipes.control[1]);
        if (pipes.fixture[0] >= 0)
            close(pipes.fixture[0]);
        run_shell(options, slave_name_.c_str(), other_slave, pipes, env.data());
    }
    close(pipes.report[1]);
    close(pipes.control[0]);
    close(pipes.feed[0]);
    if (pipes.fixture[1] >= 0)
        close(pipes.fixture[1]);
    fixture_ = pipes.fixture[0];
    report_ = pipes.report[0];
    control_ = pipes.control[1];
    if (read(report_, &program_, sizeof program_) != sizeof program_)
        std::abort();
    feed_stdin(options, pipes.feed[1]);
    if (fixture_ >= 0)
        wait_for_the_fixture();
}

// The test's end of a piped standard input: `piped` written to it, then
// closed, or kept for feed.
void pty_run::feed_stdin(const pty_options &options, int feed) {
    const bool ours = stdin_piped(options) && !options.pipeline_member;
    signal(SIGPIPE, SIG_IGN);
    if (ours && !options.piped.empty() &&
        write(feed, options.piped.data(), options.piped.size()) < 0)
        std::abort();
    if (ours && options.keep_stdin_open)
        feed_ = feed;
    else
        close(feed);
}

void pty_run::wait_for_the_fixture() {
    auto deadline = clock_type::now() + std::chrono::milliseconds(answer_ms);
    while (!fixture_loaded_ && ms_left(deadline) > 0)
        read_screen(ms_left(deadline));
    if (!fixture_loaded_)
        ADD_FAILURE() << "the call fixture did not load into the program";
}

pty_run::~pty_run() {
    // A program whose end was reported has been reaped by the shell, and its pid may belong to
    // another process by now, so it gets no signal.
    if (!program_ended_)
        kill(program_, SIGKILL);
    if (feed_ >= 0)
        close(feed_);
    // The end of this pipe is the shell's sign to leave; waiting for the shell before closing it
    // would never finish.
    close(control_);
    waitpid(shell_, nullptr, 0);
    // Has to come after the shell is gone: the shell was forked with a copy of other_control_ and
    // never execs, so until it exits the holder's read doesn't end.
    if (other_session_ > 0) {
        close(other_control_);
        waitpid(other_session_, nullptr, 0);
        close(other_master_);
    }
    if (fixture_ >= 0)
        close(fixture_);
    close(report_);
    close(master_);
}

void pty_run::kill_program(int sig) {
    kill(program_, sig);
}

void pty_run::stty(const termios &modes, bool on_master) {
    int fd = on_master ? master_ : open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || tcsetattr(fd, TCSANOW, &modes) != 0)
        ADD_FAILURE() << "stty: " << std::strerror(errno);
    if (!on_master && fd >= 0)
        close(fd);
}

const std::string &pty_run::other_screen(int ms) {
    // Reads for the whole of ms, without stopping early, and at least once even when ms is 0.
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    do
        read_screen(ms_left(deadline));
    while (ms_left(deadline) > 0);
    return other_screen_;
}

const std::vector<std::string> &pty_run::calls(int quiet_ms) {
    // Returns only when quiet_ms has passed without a new line. The start value differs from the
    // size so that the loop runs at least once; with 40 lines seen and a 41st arriving, the quiet
    // time starts again.
    for (std::size_t seen = calls_.size() + 1; seen != calls_.size();) {
        seen = calls_.size();
        auto deadline = clock_type::now() + std::chrono::milliseconds(quiet_ms);
        while (ms_left(deadline) > 0 && seen == calls_.size())
            read_screen(ms_left(deadline));
    }
    return calls_;
}

void pty_run::take_fixture_lines(const char *bytes, std::size_t n) {
    // A read may end in the middle of a line, so the rest waits here for the next one: "read@tty
    // 1" followed by " 0\n" becomes a single call line.
    fixture_text_.append(bytes, n);
    std::size_t end;
    while ((end = fixture_text_.find('\n')) != std::string::npos) {
        std::string line = fixture_text_.substr(0, end);
        fixture_text_.erase(0, end + 1);
        if (line.starts_with("loaded "))
            fixture_loaded_ = true;
        else
            calls_.push_back(line);
    }
}

// What is written to the master arrives as if typed: the terminal echoes it, edits lines and turns
// control characters into signals according to its modes.
void pty_run::type(const std::string &keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        std::abort();
}

void pty_run::shell_fg() {
    // The command only reaches the shell's pipe, so the change is awaited on the terminal itself.
    // After two seconds the wait gives up without a word, and the test's next check has to show
    // it.
    tell_shell('f');
    wait_foreground(true);
}

void pty_run::shell_bg() {
    tell_shell('b');
    wait_foreground(false);
}

// Waits, for a while, until the program's job is (or is not) the terminal's
// foreground.
void pty_run::wait_foreground(bool fg) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(2000);
    while (ms_left(deadline) > 0) {
        pid_t group = getpgid(program_);
        if (group > 0 && (tcgetpgrp(master_) == group) == fg)
            return;
        usleep(1000);
    }
}

void pty_run::shell_takes_terminal() {
    // Sends no SIGCONT, unlike shell_bg: a running program just finds itself in the background.
    tell_shell('t');
    wait_foreground(false);
}

void pty_run::feed(const std::string &text) {
    // Only for a run with a piped standard input kept open, outside a pipeline; in the others
    // feed_ is -1 and this aborts.
    if (feed_ < 0 || write(feed_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
}

// One round of waiting, for at most about ms, that takes what is there from the three sources. It
// may return early with nothing new, so callers loop against a deadline of their own.
void pty_run::read_screen(int ms) {
    if (screen_.size() >= max_output) { // a runaway program: stop it, read no more
        kill(program_, SIGKILL);
        // Sleeps the time away, so that a caller looping until its deadline doesn't spin.
        poll(nullptr, 0, ms);
        return;
    }
    // The other terminal and the fixture's lines are read along, so that
    // neither can fill up and hold the program.
    pollfd fds[3] = {{master_, POLLIN, 0}, {other_master_, POLLIN, 0}, {fixture_, POLLIN, 0}};
    if (poll(fds, 3, ms) <= 0)
        return;
    char buf[4096];
    bool idle = true;
    if (fds[0].revents) {
        ssize_t r = read(master_, buf, sizeof buf);
        if (r > 0) {
            screen_.append(buf, static_cast<std::size_t>(r));
            idle = false;
        }
    }
    if (fds[1].revents) {
        ssize_t r = read(other_master_, buf, sizeof buf);
        if (r > 0) {
            other_screen_.append(buf, static_cast<std::size_t>(r));
            idle = false;
        }
    }
    if (fds[2].revents) {
        ssize_t r = read(fixture_, buf, sizeof buf);
        if (r > 0) {
            take_fixture_lines(buf, static_cast<std::size_t>(r));
            idle = false;
        } else {
            close(fixture_); // the program has ended
            fixture_ = -1;
        }
    }
    if (idle && ms > 0)
        usleep(10000); // a terminal with no writer left; don't spin
}

bool pty_run::wait_for(const std::string &text, int ms) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    std::size_t from = mark_; // only new text is searched, so a flood stays cheap
    for (;;) {
        std::size_t at = screen_.find(text, from);
        // mark_ moves only on a match and then stands just behind it, so successive waits find
        // texts in order and never the same one twice. After a failed wait it is unchanged, and
        // settle still returns everything since the last match.
        if (at != std::string::npos) {
            mark_ = at + text.size();
            return true;
        }
        // Skips what was searched but keeps one byte less than the text, as a match may be split
        // between two reads: with 100 bytes on the screen and a text of 5, the search goes on from
        // 96.
        if (screen_.size() - from >= text.size())
            from = screen_.size() - text.size() + 1;
        if (ms_left(deadline) == 0 || screen_.size() >= max_output)
            return false;
        read_screen(ms_left(deadline));
    }
}

std::string pty_run::settle(int ms) {
    // Always takes the full ms, so it can show that nothing more was written. mark_ stays, and a
    // later wait_for can still match the text returned here.
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    while (ms_left(deadline) > 0)
        read_screen(ms_left(deadline));
    return screen_.substr(mark_);
}

termios pty_run::modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

// Takes the unread input off the terminal, so the program can't read it afterwards and a second
// call gives only newer keys.
std::string pty_run::typed_ahead(int ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios saved, raw;
    if (fd < 0 || tcgetattr(fd, &saved) != 0) {
        ADD_FAILURE() << "the terminal's input: " << std::strerror(errno);
        return {};
    }
    raw = saved;
    // With line mode off, an unfinished line can be read as well. TCSANOW is used both ways
    // because a change with TCSAFLUSH would throw away the very input that is wanted.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    std::string left;
    char buf[256];
    ssize_t r;
    while ((r = read(fd, buf, sizeof buf)) > 0)
        left.append(buf, static_cast<std::size_t>(r));
    tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return left;
}

bool pty_run::wait_raw(bool raw, int ms) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Raw here means that line mode and echo are both off. Waiting for false is therefore met
        // as soon as either of them is back on.
        bool is_raw = (modes().c_lflag & (ICANON | ECHO)) == 0;
        if (is_raw == raw)
            return true;
        if (ms_left(deadline) == 0)
            return false;
        usleep(2000);
    }
}

bool pty_run::wait_output_stopped(bool stopped, int ms) {
    // A terminal whose output is stopped takes no more: its slave is not
    // ready for writing.
    int fd = open(slave_name_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    bool is_stopped;
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        // A poll that doesn't wait returns 0 only when the slave takes no output at this moment,
        // so the loop samples that state until it is the wanted one or time is up.
        is_stopped = poll(&p, 1, 0) == 0;
        if (is_stopped == stopped || ms_left(deadline) == 0)
            break;
        usleep(2000);
    }
    close(fd);
    return is_stopped == stopped;
}

bool pty_run::enter_pause() {
    return wait_for(menu_prompt) && pause_from_menu();
}

bool pty_run::wait_for_pause() {
    return wait_for(pause_prompt) && wait_raw(true);
}

bool pty_run::pause_from_menu() {
    type("3\n");
    return wait_for_pause();
}

// The program must be at its menu, as in the pause the 6 would be taken as the keystroke. A normal
// end gives exited(1).
int pty_run::choose_exit() {
    type("6\n");
    return next_status();
}

void pty_run::tell_shell(char command) {
    if (write(control_, &command, 1) != 1)
        std::abort();
}

// Gives the next stop or end as a raw status, passing over continuations without extending the
// deadline. -1 means that nothing came in time or that the shell is gone. An end also sets
// program_ended_, which keeps the destructor from signalling the pid.
int pty_run::next_status(int ms) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pollfd fd{report_, POLLIN, 0};
        int status;
        if (poll(&fd, 1, ms_left(deadline)) <= 0 ||
            read(report_, &status, sizeof status) != sizeof status)
            return -1;
        if (WIFCONTINUED(status))
            continue;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            program_ended_ = true;
        return status;
    }
}
