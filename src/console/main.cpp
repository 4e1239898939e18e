// The entry point: reads the command line and hands over to the dialogue,
// the one-fraction answer or the batch.

#include <string_view>
#include <vector>

#include "console/batch.hpp"
#include "console/dialogue.hpp"
#include "console/help.hpp"
#include "console/options.hpp"
#include "console/output.hpp"
#include "console/progress.hpp"
#include "console/solve.hpp"
#include "console/status.hpp"

namespace {

using namespace egyptian::console;

// Turns an error number into an exit status; on failure io_failure also puts the reason on
// standard error.
int write_text(std::string_view text) {
    const int error = write_stdout(text);
    return error == 0 ? STATUS_FOUND : io_failure("write standard output", error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(args);
    if (!parsed.error.empty()) {
        write_stderr_line(parsed.error);
        return STATUS_INVALID;
    }
    const Options& options = parsed.options;
    // Help and version come before the batch, so either one wins over --batch. parse_options skips
    // its combination checks for them, so stray operands do not stop them.
    if (options.help) return write_text(help_text());
    if (options.version) return write_text(version_text());
    if (options.batch) {
        // A given --jobs is at least 1, so 0 can only mean that the option was absent.
        const BatchSettings settings{options.json, options.jobs != 0 ? options.jobs : usable_cores(), options.time_limit};
        // One slot per job, because Progress indexes its slots by number without a range check.
        Progress progress(stderr_is_terminal(), settings.jobs);
        return run_batch(settings, progress);
    }
    Progress progress(stderr_is_terminal(), 1);
    if (options.fraction) return run_single(options.fraction->first, options.fraction->second, options.time_limit, progress);
    return run_dialogue(options.time_limit, progress);
}
