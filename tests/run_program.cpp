#include "run_program.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

bool drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // the parent's ends of the child's standard streams
};

Child start_child(const std::string& path) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    // A program that exits without reading its input must not kill the writer.
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

}  // namespace

std::string output_before_input(const std::string& path, std::size_t bytes, double timeout_seconds) {
    const Child child = start_child(path);
    if (child.pid < 0) return {};
    std::string out;
    pollfd fd{child.out, POLLIN, 0};
    while (out.size() < bytes && poll(&fd, 1, static_cast<int>(timeout_seconds * 1000)) > 0 && drain(child.out, out)) {
    }
    kill(child.pid, SIGKILL);
    for (int f : {child.in, child.out, child.err}) close(f);
    waitpid(child.pid, nullptr, 0);
    return out;
}

ProgramRun run_program(const std::string& path, const std::string& input, double timeout_seconds) {
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    const Child child = start_child(path);
    if (child.pid < 0) return run;
    // The inputs here are far smaller than a pipe's buffer, so this cannot
    // block; a program may exit without reading them.
    if (!input.empty() && write(child.in, input.data(), input.size()) < 0) {
    }
    close(child.in);

    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        int wait_ms = -1;
        if (timeout_seconds > 0) {
            const double left = timeout_seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (left <= 0) {
                kill(child.pid, SIGKILL);
                run.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left * 1000) + 1;
        }
        if (poll(fds, 2, wait_ms) < 0) break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0) continue;
            if (!drain(p.fd, p.fd == child.out ? run.out : run.err)) {
                close(p.fd);
                p.fd = -1;
                --open_fds;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);

    int wstatus = 0;
    rusage usage{};
    wait4(child.pid, &wstatus, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kib = usage.ru_maxrss;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}
