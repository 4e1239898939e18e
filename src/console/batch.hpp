#pragma once
// The batch: fractions from standard input, one a line, and one record a
// line on standard output (record.hpp), in input order.

#include <optional>

#include "console/progress.hpp"

namespace egyptian::console {

struct BatchSettings {
    bool json = false;
    // Lines solved at once, each on its own thread; at least 1.
    int jobs = 1;
    // Seconds of search each line may take; none means no limit.
    std::optional<double> time_limit;
};

// Reads standard input to its end and writes each line's record as soon as
// it and every record before it are ready. A line that is not a fraction
// gets an invalid record and the batch goes on. Returns 0 once every record
// is written, or the status for a failed read or write (said on standard
// error; the batch then ends).
int run_batch(const BatchSettings& settings, Progress& progress);

}  // namespace egyptian::console
