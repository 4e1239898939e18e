#pragma once
// The limits and size thresholds that the parts of the solver share.

#include <chrono>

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
// with the cap CAP_GROWTH times larger, up to MAX_D; limits above
// STAGED_LIMIT are searched under MAX_D alone.
inline constexpr ll FIRST_CAP = 1024;
inline constexpr ll CAP_GROWTH = 8;
inline constexpr int STAGED_LIMIT = 12;

// A search of more terms whose branch and bound has not closed this long
// after its first solution (and as long as that solution took) is joined by
// searches under smaller caps beside it.
inline constexpr std::chrono::steady_clock::duration PATIENCE = std::chrono::seconds(1);

// Such a search (a probe) starts under the best largest denominator known
// divided by PROBE_DIVISOR: the lower its cap, the sooner it passes the
// branches before a solution (about in proportion to the cap), but under a
// cap below the answer it finds nothing and its thread is lost to the
// limit. 9/2's first solution has 50 times its answer's largest
// denominator (doc/algorithm.md, "Cap stages").
inline constexpr ll PROBE_DIVISOR = 32;

// Threads (walkers) share out the search of a limit of more terms than
// SHARED_TERMS: each takes the subtrees with SHARED_TERMS, or
// SHARED_SHARE of the limit if more, terms left that no other has, and
// all walk the nodes above them. Most nodes have fewer terms left (9/2 at
// 54 terms: 4 to 10; 5/1 at 86: 12 to 16), and their number falls by
// about 1.4 a level above that, so those above are under 2% of them: each
// walker adds that much again. At most MAX_WALKERS.
inline constexpr int SHARED_TERMS = 14;
inline constexpr double SHARED_SHARE = 0.3;
inline constexpr int MAX_WALKERS = 64;

// A node splits on a prime of its remainder's denominator when that is
// estimated to cost less than the plain scan of the node, taking a search
// with t terms left to cost about CHILD_GROWTH^t steps.
inline constexpr double CHILD_GROWTH = 8;

// A split over at most this many multiples completes its sets of three or
// more elements from a table of all pairs of them (n^2/2 entries of 8 bytes).
inline constexpr ll PAIR_TABLE_MULTIPLES = 512;

}  // namespace egyptian
