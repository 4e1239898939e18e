/*
 * Starts a program with pipes (or a pseudo-terminal for its standard error) in place of its
 * standard streams and collects what it writes. start_child does the forking and hands back the
 * parent's ends, which the two callers poll and read through drain, with wait_ms turning their
 * deadlines into poll timeouts. run_program follows the program to its end and reports how it
 * ended; output_while_open stops at enough output and kills it. Both reap the child they started.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Does a single read, so after poll has reported the descriptor it does not block. False means end
// of stream or an error, and the caller stops reading there.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A pseudo-terminal whose other side has closed reads as an error (EIO).
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

struct Child {
    // Stays -1 when a pipe, the terminal or the fork fails; callers test this before they use the
    // descriptors.
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // the parent's ends of the child's standard streams
};

Child start_child(const std::string& path, const std::vector<std::string>& args, bool stderr_terminal) {
    int in_pipe[2], out_pipe[2], err_pair[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
    if (stderr_terminal) {
        // err_pair[0]: the terminal's side the test reads; [1]: the program's.
        if (openpty(&err_pair[0], &err_pair[1], nullptr, nullptr, nullptr) != 0) return {};
        termios raw{};
        tcgetattr(err_pair[1], &raw);
        cfmakeraw(&raw);  // bytes arrive as written, "\n" not turned into "\r\n"
        tcsetattr(err_pair[1], TCSANOW, &raw);
    } else if (pipe(err_pair) != 0) {
        return {};
    }
    // A program that exits without reading its input must not kill the writer.
    signal(SIGPIPE, SIG_IGN);
    // The pointers borrow from path and args, which outlive the fork and the exec; execv needs the
    // closing null.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The program gets the default SIGPIPE, as a shell would give it.
        signal(SIGPIPE, SIG_DFL);
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pair[1], STDERR_FILENO);
        // The copies on 0, 1 and 2 remain. If the program kept in_pipe[1], its own standard input
        // would never end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pair[0], err_pair[1]}) close(fd);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails, so a program that can't be started shows up as exit
        // status 127.
        _exit(127);
    }
    // While the parent held the write ends of the outputs, its reads would never see their end.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pair[1]);
    // A blocking write of a large input could wait for a program that is itself waiting for its
    // output to be read.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    return {pid, in_pipe[1], out_pipe[0], err_pair[0]};
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Milliseconds until the nearer of the two moments (seconds after start, 0
// meaning none), or -1 when there is neither.
int wait_ms(Clock::time_point start, double first, double second) {
    double nearest = -1;
    for (double at : {first, second})
        if (at > 0 && (nearest < 0 || at < nearest)) nearest = at;
    if (nearest < 0) return -1;
    const double left = nearest - seconds_since(start);
    // Rounded up so that poll does not wake just short of the moment and spin: with moments at 10
    // and 2 and 0.5 s gone, 1.5 s are left, giving 1501.
    return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

}  // namespace

ProgramRun run_program(const std::string& path, const std::string& input, const RunOptions& options) {
    ProgramRun run;
    const auto start = Clock::now();
    Child child = start_child(path, options.args, options.stderr_terminal);
    if (child.pid < 0) return run;

    std::size_t fed = 0;
    if (input.empty() && !options.keep_input_open) {
        close(child.in);
        child.in = -1;
    }
    // Standard input (while there is input to feed), output, error.
    pollfd fds[3] = {{child.in, POLLOUT, 0}, {child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    // poll skips a negative descriptor, so an input kept open with nothing to feed does not wake
    // the loop.
    if (fed == input.size()) fds[0].fd = -1;
    int open_outputs = 2;
    bool interrupted = false;
    while (open_outputs > 0) {
        // Zero once SIGINT is sent, so it goes out once and wait_ms then counts only the timeout.
        const double interrupt_at = interrupted ? 0 : options.interrupt_after_seconds;
        if (options.timeout_seconds > 0 && seconds_since(start) >= options.timeout_seconds) {
            kill(child.pid, SIGKILL);
            run.timed_out = true;
            break;
        }
        if (interrupt_at > 0 && seconds_since(start) >= interrupt_at) {
            kill(child.pid, SIGINT);
            interrupted = true;
            continue;
        }
        if (poll(fds, 3, wait_ms(start, options.timeout_seconds, interrupt_at)) < 0) break;
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            const ssize_t n = (fds[0].revents & POLLOUT) != 0 ? write(child.in, input.data() + fed, input.size() - fed) : -1;
            if (n > 0) fed += static_cast<std::size_t>(n);
            // Fed in full, or the program stopped reading.
            if (n <= 0 || fed == input.size()) fds[0].fd = -1;
        }
        // Closing the pipe is what lets the program see the end of its input.
        if (fds[0].fd < 0 && child.in >= 0 && !options.keep_input_open) {
            close(child.in);
            child.in = -1;
        }
        for (int i = 1; i < 3; ++i) {
            pollfd& p = fds[i];
            // A hang-up without data counts too: the read then returns the end, and the stream is
            // closed.
            if (p.fd < 0 || p.revents == 0) continue;
            if (!drain(p.fd, i == 1 ? run.out : run.err)) {
                close(p.fd);
                p.fd = -1;
                --open_outputs;
            }
        }
    }
    // Closed before the wait, since a program may still be reading an input that was kept open.
    for (int fd : {child.in, fds[1].fd, fds[2].fd})
        if (fd >= 0) close(fd);

    int wstatus = 0;
    rusage usage{};
    // wait4 rather than waitpid, for the resource usage of this one child.
    wait4(child.pid, &wstatus, 0, &usage);
    run.seconds = seconds_since(start);
    run.peak_kib = usage.ru_maxrss;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return run;
}

ProgramRun run_program(const std::string& path, const std::string& input, double timeout_seconds) {
    RunOptions options;
    options.timeout_seconds = timeout_seconds;
    return run_program(path, input, options);
}

std::string output_while_open(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                              std::size_t bytes, double timeout_seconds) {
    const Child child = start_child(path, args, false);
    if (child.pid < 0) return {};
    // Small inputs only: they fit in the pipe at once.
    if (!input.empty() && write(child.in, input.data(), input.size()) < 0) {
    }
    std::string out;
    pollfd fd{child.out, POLLIN, 0};
    const auto start = Clock::now();
    // Also ends when the time is up or the output closes. A timeout_seconds of 0 makes wait_ms
    // return -1, and poll then waits without limit.
    while (out.size() < bytes && poll(&fd, 1, wait_ms(start, timeout_seconds, 0)) > 0 && drain(child.out, out)) {
    }
    // The child is not yet reaped, so its pid is still its own even if it has already exited.
    kill(child.pid, SIGKILL);
    for (int f : {child.in, child.out, child.err}) close(f);
    waitpid(child.pid, nullptr, 0);
    return out;
}

std::string output_before_input(const std::string& path, std::size_t bytes, double timeout_seconds) {
    return output_while_open(path, {}, "", bytes, timeout_seconds);
}
