#pragma once
// One search as every form of the program runs it: with the time limit, and
// watched by the progress indicator.

#include <atomic>
#include <optional>

#include "console/progress.hpp"
#include "solver/search.hpp"

namespace egyptian::console {

// search_best for a/b, ended after `time_limit` seconds (none: no limit) or
// once *stop is true, shown by `progress` in `slot` while it runs; a limit of
// many terms is shared out between `walkers` threads (SearchControl).
SearchResult solve(ll a, ll b, std::optional<double> time_limit, Progress& progress, int slot,
                   const std::atomic<bool>* stop = nullptr, int walkers = SearchControl{}.walkers);

// The cores this process may run on: those its CPU affinity allows where the
// system tells (taskset, a container's cpuset), else every core; at least 1.
int usable_cores();

// Walkers for each of `jobs` fractions solved at once: the usable cores
// shared out among them, and at least the default.
int walkers_per_core(int jobs = 1);

}  // namespace egyptian::console
