#pragma once
// Runs a program as a user or a script would: text on standard input, then
// everything it writes and how it ends.

#include <cstddef>
#include <string>

struct ProgramRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or -1 when killed or ended by a signal
    bool timed_out = false;
    double seconds = 0.0;  // wall time
    long peak_kib = 0;     // peak resident memory
};

// Starts `path` with `input` on its standard input (then closed) and waits
// for it; after `timeout_seconds` (0: no limit) it is killed.
ProgramRun run_program(const std::string& path, const std::string& input, double timeout_seconds = 0.0);

// What `path` writes to standard output before it is given any input: up to
// `bytes` bytes, waiting at most `timeout_seconds`. The program is then killed.
std::string output_before_input(const std::string& path, std::size_t bytes, double timeout_seconds);
