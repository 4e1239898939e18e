#include "console/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/status.hpp"

namespace egyptian::console {

int write_stdout(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
    return errno != 0 ? errno : EIO;
}

void write_stderr_line(std::string_view message) {
    // One write, unbuffered, so the line arrives whole even while other
    // threads run.
    const std::string line = "egyptian: " + std::string(message) + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Standard error is the last place left to say anything.
    }
}

int io_failure(std::string_view what, int error_number) {
    write_stderr_line("cannot " + std::string(what) + ": " + std::strerror(error_number));
    return STATUS_IO_ERROR;
}

}  // namespace egyptian::console
