#pragma once
// The program as a person uses it: one fraction, then its representation
// in three lines, or a message saying why there is none.

#include <optional>

#include "console/progress.hpp"
#include "solver/state.hpp"

namespace egyptian::console {

// Writes the prompt, reads the numerator and denominator from standard input
// and answers. Returns the exit status.
int run_dialogue(std::optional<double> time_limit, Progress& progress);

// Answers a/b, given as arguments, with no prompt. Returns the exit status.
int run_single(ll a, ll b, std::optional<double> time_limit, Progress& progress);

}  // namespace egyptian::console
