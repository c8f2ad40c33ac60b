#include "child.h"
#include "dialogue.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

int exited(int code) {
    return code << 8;
}

piped_run run_piped(const std::string &input, bool from_file) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    if (from_file) {
        close(in[0]);
        std::FILE *file = std::tmpfile();
        if (file == nullptr)
            std::abort();
        in[0] = fileno(file);
        if (write(in[0], input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
            lseek(in[0], 0, SEEK_SET) != 0)
            std::abort();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char *argv[] = {const_cast<char *>(program_path), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program_path, &actions, &attr, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    close(out[1]);

    // Feed the input and drain the output together, so neither pipe fills up.
    signal(SIGPIPE, SIG_IGN);
    piped_run result{{}, -1};
    std::size_t fed = from_file ? input.size() : 0;
    if (fed == input.size())
        close(in[1]);
    auto deadline = clock_type::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {fed < input.size() ? in[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, ms_left(deadline)) <= 0) {
            kill(pid, SIGKILL); // a hung program: the test sees the status
            break;
        }
        if (fds[1].revents) {
            ssize_t w = write(in[1], input.data() + fed, input.size() - fed);
            fed = w > 0 ? fed + static_cast<std::size_t>(w) : input.size();
            if (fed == input.size())
                close(in[1]);
        }
        if (fds[0].revents) {
            char buf[65536];
            ssize_t r = read(out[0], buf, sizeof buf);
            if (r <= 0)
                break;
            result.out.append(buf, static_cast<std::size_t>(r));
        }
    }
    if (fed < input.size())
        close(in[1]);
    close(out[0]);
    waitpid(pid, &result.status, 0);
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
        signal(SIGTTOU, SIG_IGN);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(tty, getpid());
            signal(SIGTTOU, SIG_DFL);
            if (options.ignored_signal)
                signal(options.ignored_signal, SIG_IGN);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            dup2(options.stdin_is_tty ? tty : feed[0], 0);
            dup2(tty, 1);
            dup2(tty, 2);
            execve(program_path, argv, environ);
            _exit(127);
        }
        setpgid(job, job);
        tcsetpgrp(tty, job);
        if (write(report[1], &job, sizeof job) != sizeof job)
            _exit(121);
        for (;;) {
            int status;
            if (waitpid(job, &status, WUNTRACED | WCONTINUED) < 0)
                break;
            if (write(report[1], &status, sizeof status) != sizeof status)
                break;
            if (WIFEXITED(status) || WIFSIGNALED(status))
                break;
        }
        // Keep the terminal open until the test has looked at its modes.
        char c;
        while (read(control[0], &c, 1) > 0) {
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
    for (;;) {
        std::size_t at = screen_.find(text, mark_);
        if (at != std::string::npos) {
            mark_ = at + text.size();
            return true;
        }
        if (ms_left(deadline) == 0)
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

int pty_run::next_status(int ms) {
    pollfd fd{report_, POLLIN, 0};
    int status;
    if (poll(&fd, 1, ms) <= 0 || read(report_, &status, sizeof status) != sizeof status)
        return -1;
    if (WIFEXITED(status) || WIFSIGNALED(status))
        program_ended_ = true;
    return status;
}
