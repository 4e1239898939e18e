#pragma once
// A rule that only skips what holds no solution leaves a search's outcome and
// chosen list as they were: the tests of each rule compare the search with
// it against the search without it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "solver/search.hpp"

namespace egyptian {

inline std::string fraction(ll a, ll b) { return std::to_string(a) + "/" + std::to_string(b); }

// Searches a/b under `reference`, for at most `time`, then under `candidate`,
// and expects the same outcome and list. False, with nothing compared, when
// the reference ran out of time. The candidate gets ten times as long: its
// deadline only keeps a search that no longer ends from hanging the test.
inline bool same_choice(ll a, ll b, SearchControl reference, SearchControl candidate,
                        std::chrono::steady_clock::duration time) {
    reference.deadline = std::chrono::steady_clock::now() + time;
    const SearchResult expected = search_best(a, b, reference);
    if (expected.outcome == Outcome::stopped) return false;
    candidate.deadline = std::chrono::steady_clock::now() + 10 * time;
    const SearchResult actual = search_best(a, b, candidate);
    EXPECT_EQ(static_cast<int>(actual.outcome), static_cast<int>(expected.outcome)) << fraction(a, b);
    EXPECT_EQ(actual.best.dens, expected.best.dens) << fraction(a, b);
    return true;
}

}  // namespace egyptian
