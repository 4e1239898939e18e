#pragma once
// The limits and size thresholds that the parts of the solver share.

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

// A two-term remainder scans the first term directly when it has at most this
// many values to try; beyond it, the divisors of den^2 may be fewer.
inline constexpr ll SCAN_LIMIT = 256;


// Each depth limit is searched first with every denominator at most
// FIRST_CAP (or twice the start denominator's largest prime power), then
// with the cap CAP_GROWTH times larger, up to MAX_D.
inline constexpr ll FIRST_CAP = 1024;
inline constexpr ll CAP_GROWTH = 8;

// A node splits on a prime of its remainder's denominator when the prime has
// at most this many admissible multiples for each candidate the plain scan
// of the node would try, or at most SPLIT_ALWAYS in all.
inline constexpr ll SPLIT_PER_CANDIDATE = 1;
inline constexpr ll SPLIT_ALWAYS = 32;

}  // namespace egyptian
