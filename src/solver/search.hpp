#pragma once
// Iterative-deepening search for the shortest Egyptian-fraction representation
// with the smallest largest denominator, ties going to the lexicographically
// smallest list of denominators.

#include <array>
#include <atomic>
#include <chrono>
#include <vector>

#include "solver/number_theory.hpp"
#include "solver/state.hpp"

namespace egyptian {

// Largest denominator ever used.
inline constexpr ll MAX_D = 10'000'000;
// The depth limits tried, in order; after the last one the search gives up.
inline constexpr int FIRST_LIMIT = 1;
inline constexpr int LAST_LIMIT = 101;
// Remainder denominators are carried exactly up to this size. Below it, every
// product the search forms (numerator * candidate, terms * numerator,
// 2 * terms * denominator, for values up to 1 + 1/2 + ... + 1/101)
// stays under 2^127.
inline constexpr i128 DEN_CAP = static_cast<i128>(1) << 116;

// The part of the target still to be covered: positive, in lowest terms, with
// den <= DEN_CAP. Wider than State's fields, since denominators grow with
// every term chosen.
struct Remainder {
    i128 num;
    i128 den;
};

// The admissible next denominators, ascending: first, first + 1, ..., last
// (none when first > last).
struct Candidates {
    ll first;
    ll last;
};

// How a caller outside the search steers and watches it. Every field is
// optional; the default runs to the end unobserved.
struct SearchControl {
    // The search ends early, with Outcome::stopped, once this time has passed
    // or *stop is true. Both are polled every few thousand steps.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* stop = nullptr;
    // Set to each depth limit as its search starts, for a progress display.
    std::atomic<int>* limit = nullptr;
};

// The search under one depth limit: the branch being searched, the best
// solution so far, and the bounds that solution imposes on the rest.
struct Search {
    int limit = 0;
    // A solution found from now on must have every denominator <= bound.
    ll bound = MAX_D;
    // Denominators chosen on the current branch, in one buffer.
    std::vector<ll> path;
    // The best solution so far (empty: none yet).
    std::vector<ll> best;
    // The smallest largest denominator that a branch skipped for exceeding
    // DEN_CAP could have had; INT64_MAX when no branch was skipped.
    ll unsure_from = INT64_MAX;
    // den_bound[k]: the largest remainder denominator that k more terms, all
    // distinct and <= bound, can cancel (their product), capped at DEN_CAP.
    std::array<i128, LAST_LIMIT + 1> den_bound{};
    // min_sum[k]: the smallest value that k more terms, all distinct and
    // <= bound, can add up to (infinite when k > bound).
    std::array<double, LAST_LIMIT + 1> min_sum{};
    // The primes of the start denominator, and of each denominator on the
    // path (path_primes_of[i] is the denominator path_primes[i] describes).
    std::vector<ll> start_primes;
    std::vector<DistinctPrimes> path_primes;
    std::vector<ll> path_primes_of;
    // Where to look for a request to stop, how many steps since the last
    // look, and whether one was seen (the search then unwinds at once).
    const SearchControl* control = nullptr;
    unsigned steps = 0;
    bool stopped = false;
};

// A fresh search under `limit` for a start denominator with these primes.
Search make_search(int limit, std::vector<ll> start_primes);

// Sets the bound on every later denominator, with the tables it implies.
void set_bound(Search& search, ll bound);

// The admissible denominators for the term at `depth` (of search.limit) given
// the remainder `rem` still to cover, with at least two terms left: above the
// previous denominator and s/r, and no further than the optimistic bound and
// search.bound allow. Needs rem.den <= search.den_bound[limit - depth].
Candidates get_successors(const Search& search, const Remainder& rem, int depth);

// Searches every completion of search.path that covers `rem` with exactly
// search.limit - depth more terms, in lexicographic order, keeping in
// search.best the first one with the smallest largest denominator.
void dfs(Search& search, const Remainder& rem, int depth);

enum class Outcome { found, no_solution, out_of_range, stopped };

struct SearchResult {
    Outcome outcome;
    // With Outcome::found, the chosen denominators in increasing order
    // (num = 0, den = 1).
    State best;
};

// The chosen representation of a/b as entered: fewest terms (at most
// LAST_LIMIT), then smallest largest denominator, then the lexicographically
// smallest list, every denominator at most MAX_D. out_of_range means the
// search met a remainder beyond DEN_CAP that could have mattered; stopped,
// that `control` ended it first.
SearchResult search_best(ll a, ll b, const SearchControl& control = {});

// search_best for the console: returns the chosen representation; otherwise
// writes "No solution found within limit." (status 1), or a line saying the
// exact arithmetic range was exceeded (status 3), and ends the process.
State find_best_egyptian(ll a, ll b);

}  // namespace egyptian
