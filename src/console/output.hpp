#pragma once
// Writing to the standard streams with every failure noticed.

#include <string_view>

namespace egyptian::console {

// Writes `text` to standard output and flushes it. Returns 0, or the error
// number of the write that failed.
int write_stdout(std::string_view text);

// Writes one line to standard error: "egyptian: " and `message`.
void write_stderr_line(std::string_view message);

// Says on standard error that `what` ("write standard output") failed with
// `error_number`, and returns the status for a failed read or write.
int io_failure(std::string_view what, int error_number);

}  // namespace egyptian::console
