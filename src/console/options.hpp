#pragma once
// The command line: which form of the program runs, and its settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solver/state.hpp"

namespace egyptian::console {

struct Options {
    bool help = false;
    bool version = false;
    // One fraction a line from standard input, one record a line out.
    bool batch = false;
    bool json = false;
    // Fractions solved at once in a batch; 0 means one per core.
    int jobs = 0;
    // Seconds of search each fraction may take; none means no limit.
    std::optional<double> time_limit;
    // The fraction given as two arguments (numerator, denominator), if any.
    std::optional<std::pair<ll, ll>> fraction;
};

// The options, or one line (without a line end) saying what is wrong with
// the command line, naming the bad option or argument.
struct ParsedOptions {
    Options options;
    std::string error;
};

// `args` are the arguments after the program name.
ParsedOptions parse_options(const std::vector<std::string_view>& args);

// Every option's name ("--batch", ...), in the order of the options table.
std::vector<std::string_view> option_names();

}  // namespace egyptian::console
