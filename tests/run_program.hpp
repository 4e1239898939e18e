#pragma once
// Runs a program as a user or a script would: arguments and text on standard
// input, then everything it writes and how it ends.

#include <cstddef>
#include <string>
#include <vector>

struct ProgramRun {
    std::string out;  // standard output
    std::string err;  // standard error (what the terminal got, with stderr_terminal)
    int status = -1;  // exit status, or -1 when killed or ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    bool timed_out = false;
    double seconds = 0.0;  // wall time
    long peak_kib = 0;     // peak resident memory
};

struct RunOptions {
    std::vector<std::string> args;  // after the program's path
    double timeout_seconds = 0.0;   // then it is killed (0: no limit)
    // Standard input stays open after the input, as at a terminal where
    // nobody types, instead of ending.
    bool keep_input_open = false;
    // Standard error is a terminal (a pseudo-terminal the run reads).
    bool stderr_terminal = false;
    // SIGINT, as from Ctrl-C, is sent this long after the start (0: never).
    double interrupt_after_seconds = 0.0;
};

// Starts `path` with `input` on its standard input and waits for it to end.
// Input of any size is fed while the output is read, so neither side blocks.
ProgramRun run_program(const std::string& path, const std::string& input, const RunOptions& options);
ProgramRun run_program(const std::string& path, const std::string& input, double timeout_seconds = 0.0);

// What `path` writes to standard output after `input` while its standard
// input stays open: up to `bytes` bytes, waiting at most `timeout_seconds`.
// The program is then killed.
std::string output_while_open(const std::string& path, const std::vector<std::string>& args, const std::string& input,
                              std::size_t bytes, double timeout_seconds);
// The same before it is given any input.
std::string output_before_input(const std::string& path, std::size_t bytes, double timeout_seconds);
