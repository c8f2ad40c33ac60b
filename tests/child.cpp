#include "child.h"
#include "dialogue.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const char *const program_path = SLOT_QUEUE_PATH;

using clock_type = std::chrono::steady_clock;

int ms_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

std::FILE *temp_file() {
    std::FILE *file = std::tmpfile();
    if (file == nullptr)
        std::abort();
    return file;
}

int exited(int code) {
    return code << 8;
}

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
    execve(program_path, argv, environ);
    _exit(127);
}

std::string collect_output(pid_t pid, int from, int feed, const std::string &input) {
    std::string out;
    std::size_t fed = 0;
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
        if (poll(fds, 2, ms_left(deadline)) <= 0)
            continue;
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
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        std::abort();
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
    close(in[0]);
    close(out[1]);
    piped_run result;
    result.out = collect_output(pid, out[0], in[1], from_file ? std::string() : input);
    result.status = wait_status(pid);
    return result;
}

pty_run::pty_run(const pty_options &options) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        std::abort();
    const char *slave_name = ptsname(master_);
    int report[2], control[2], feed[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0 ||
        pipe2(feed, O_CLOEXEC) != 0)
        std::abort();
    char *argv[] = {const_cast<char *>(program_path), nullptr};

    std::vector<std::string> env_strings;
    for (char **e = environ; *e; ++e)
        env_strings.emplace_back(*e);
    if (!options.fixture.empty()) {
        env_strings.push_back("LD_PRELOAD=" TCSETATTR_FIXTURE_PATH);
        env_strings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
        env_strings.insert(env_strings.end(), options.fixture.begin(), options.fixture.end());
    }
    std::vector<char *> env;
    for (std::string &e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);

    shell_ = fork();
    if (shell_ == 0) {
        // The shell: leader of a new session on the terminal.
        close(master_);
        close(report[0]);
        close(control[1]);
        close(feed[1]);
        setsid();
        int tty = open(slave_name, O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0)
            _exit(120);
        termios sane;
        tcgetattr(tty, &sane);
        signal(SIGTTOU, SIG_IGN);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            if (!options.background)
                tcsetpgrp(tty, getpid());
            signal(SIGTTOU, SIG_DFL);
            if (options.ignored_signal)
                signal(options.ignored_signal, SIG_IGN);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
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
            dup2(options.stdin_is_tty ? tty : feed[0], 0);
            if (options.stdout_file.empty())
                dup2(tty, 1);
            else if (int f = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                     f < 0 || dup2(f, 1) != 1)
                _exit(122);
            dup2(tty, 2);
            if (options.close_stderr)
                close(2);
            execve(program_path, argv, env.data());
            _exit(127);
        }
        setpgid(job, job);
        if (!options.background)
            tcsetpgrp(tty, job);
        if (write(report[1], &job, sizeof job) != sizeof job)
            _exit(121);
        // Report the job's changes of state; act on the test's commands.
        // The shell ends when the test closes the control pipe.
        bool job_over = false;
        for (;;) {
            int status;
            while (!job_over && waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) > 0) {
                if (write(report[1], &status, sizeof status) != sizeof status)
                    _exit(121);
                job_over = WIFEXITED(status) || WIFSIGNALED(status);
            }
            pollfd fd{control[0], POLLIN, 0};
            if (poll(&fd, 1, 5) <= 0)
                continue;
            char command;
            if (read(control[0], &command, 1) <= 0)
                break;
            if (command == 's') {
                tcsetattr(tty, TCSANOW, &sane);
            } else if (command == 'f') {
                tcsetpgrp(tty, job);
                kill(-job, SIGCONT);
            }
        }
        _exit(0);
    }
    close(report[1]);
    close(control[0]);
    close(feed[0]);
    report_ = report[0];
    control_ = control[1];
    if (read(report_, &program_, sizeof program_) != sizeof program_)
        std::abort();
    signal(SIGPIPE, SIG_IGN);
    if (!options.stdin_is_tty && !options.piped.empty() &&
        write(feed[1], options.piped.data(), options.piped.size()) < 0)
        std::abort();
    close(feed[1]);
}

pty_run::~pty_run() {
    if (!program_ended_)
        kill(program_, SIGKILL);
    close(control_);
    waitpid(shell_, nullptr, 0);
    close(report_);
    close(master_);
}

void pty_run::type(const std::string &keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        std::abort();
}

void pty_run::read_screen(int ms) {
    if (screen_.size() >= max_output) { // a runaway program: stop it, read no more
        kill(program_, SIGKILL);
        poll(nullptr, 0, ms);
        return;
    }
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0)
        return;
    char buf[4096];
    ssize_t r = read(master_, buf, sizeof buf);
    if (r > 0)
        screen_.append(buf, static_cast<std::size_t>(r));
    else if (ms > 0)
        usleep(10000); // the terminal has no writer left; don't spin
}

bool pty_run::wait_for(const std::string &text, int ms) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    std::size_t from = mark_; // only new text is searched, so a flood stays cheap
    for (;;) {
        std::size_t at = screen_.find(text, from);
        if (at != std::string::npos) {
            mark_ = at + text.size();
            return true;
        }
        if (screen_.size() - from >= text.size())
            from = screen_.size() - text.size() + 1;
        if (ms_left(deadline) == 0 || screen_.size() >= max_output)
            return false;
        read_screen(ms_left(deadline));
    }
}

std::string pty_run::settle(int ms) {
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

bool pty_run::wait_raw(bool raw, int ms) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(ms);
    for (;;) {
        bool is_raw = (modes().c_lflag & (ICANON | ECHO)) == 0;
        if (is_raw == raw)
            return true;
        if (ms_left(deadline) == 0)
            return false;
        usleep(2000);
    }
}

bool pty_run::enter_pause() {
    if (!wait_for(menu_prompt))
        return false;
    type("3\n");
    return wait_for(pause_prompt) && wait_raw(true);
}

void pty_run::tell_shell(char command) {
    if (write(control_, &command, 1) != 1)
        std::abort();
}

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
