/*
 * Wraps search_best with what the callers share: a deadline computed from the time limit, a stop
 * flag, and a progress slot held for the length of the search. It also counts the usable cores and
 * divides them among fractions solved at once.
 */
#include "console/solve.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace egyptian::console {
namespace {

// Longer limits than this (about 30 years) are no limit; capping them keeps
// the deadline within the clock's range.
constexpr double LONGEST_LIMIT = 1e9;

}  // namespace

SearchResult solve(ll a, ll b, std::optional<double> time_limit, Progress& progress, int slot,
                   const std::atomic<bool>* stop, int walkers) {
    SearchControl control;
    control.stop = stop;
    control.walkers = walkers;
    if (time_limit) {
        const std::chrono::duration<double> seconds(std::min(*time_limit, LONGEST_LIMIT));
        // Fixed before the search begins, on the steady clock, so changes to the system time do
        // not move it.
        control.deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
    }
    const Progress::Watch watch = progress.begin(slot, std::to_string(a) + "/" + std::to_string(b));
    control.limit = watch.limit;
    control.best_max = watch.best_max;
    SearchResult result = search_best(a, b, control);
    // Frees the slot and clears its line before the caller gets the result to write.
    progress.end(slot);
    return result;
}

int usable_cores() {
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
    // hardware_concurrency may return 0 when the number is unknown.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// With 16 cores and 4 jobs the share is 4, used unless the default is larger.
int walkers_per_core(int jobs) { return std::max(SearchControl{}.walkers, usable_cores() / std::max(1, jobs)); }

}  // namespace egyptian::console
