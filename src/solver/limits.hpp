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
// denominator (doc/algorithm.md, "Cap stages"). Beside walkers that share
// out the limit (below) there is one probe for every WALKERS_PER_PROBE of
// them, and at least LEAST_PROBES, each taking subtrees as they do. With
// few walkers, those under the first solution's bound add little before
// the probes find a better one: two walkers on two cores, 9/2's answer came
// 84 s and 90 s after the first solution with two probes, against 107 s and
// 136 s with one. With many, the walkers beside the limit's own thread
// wait while the probes walk with no solution under their cap, and there is
// a probe for each of them: on 15 cores 9/2 took 28 s to 36 s and the
// answer came 10 s to 11 s into the limit, against 33 s to 42 s and 12 s
// to 19 s with 7 probes beside 15 walkers that did not wait.
inline constexpr ll PROBE_DIVISOR = 32;
inline constexpr int WALKERS_PER_PROBE = 1;
inline constexpr int LEAST_PROBES = 2;

// Walkers beyond the second (below) join a limit once it has run for
// the patience divided by this: a limit that lasts an eighth of a second
// lasts long enough for them (13/3 on 15 threads: 2.1 s against 3.2 s
// when they joined after the whole patience), and most end sooner.
inline constexpr int JOIN_DIVISOR = 8;

// Threads (walkers) share out the search of a limit of more terms than
// SHARED_TERMS: each takes the subtrees with a given number of terms left
// (the shares) that no other has, and all walk the nodes above them. The
// shares lie as far down as leaves SHARE_TOP of the nodes of the limit
// before above them (each walker adds that much again), or SMALL_TOP of
// them where that limit took fewer than SMALL_TREE nodes (the next tree
// grows most at its bottom, so the same levels hold far less of it), but
// no lower than SHARED_LEAST terms left and no higher than SHARED_TERMS,
// or SHARED_SHARE of the limit if more, where a limit has none before it.
// Lower shares are smaller, so the walkers run out of them together (9/2
// at 55 terms on 15 threads: 288 s with shares at 16 terms left, 5 threads
// busy on average; 87 s at 12), and a probe passes those taken and takes
// the ones ahead. Handing subtrees over (below) evens out larger shares, so
// the top is 1%, not 2%: 9/2's 55 terms go out at 12 terms left rather than
// 11, and `egyptian 9 2` takes 0.95 of the time. At most MAX_WALKERS.
inline constexpr int SHARED_TERMS = 14;
inline constexpr double SHARED_SHARE = 0.3;
inline constexpr double SHARE_TOP = 0.01;
inline constexpr int SHARED_LEAST = 8;
inline constexpr long long SMALL_TREE = 1 << 20;
inline constexpr double SMALL_TOP = 0.15;
// A walker at the end of its walk, while others still search their shares,
// is handed the subtrees HANDED_BELOW terms below the shares that they come
// to next: shares far from even in size no longer leave the cores idle.
// Subtrees are as uneven at every level below, so a walker that has walked
// more than LONG_SUBTREE nodes of the subtree it is in also hands over those
// HANDED_BELOW terms further down, and so on to HANDED_LEAST terms left; as
// does one searching a handed subtree, below its root. 9/2's 54 terms on 15
// threads end after 1.1 s to 1.6 s rather than 1.4 s to 1.7 s: the largest
// subtree at 9 terms left holds a sixtieth of their nodes, the average one 58.
inline constexpr int HANDED_BELOW = 2;
inline constexpr int HANDED_LEAST = 5;
inline constexpr long long LONG_SUBTREE = 4000;
inline constexpr int MAX_WALKERS = 64;

// A limit with few terms is searched on one thread until one of its cap
// stages (or one of an earlier limit) has taken STAGE_SHARED_AFTER; each
// later stage, eight times as large as the one before or more, is shared
// out among the walkers, as a limit of many terms is, at shares as low as
// STAGE_SHARED_LEAST terms left. The short searches, most of them, start no
// thread. A stage after a shared one is shared too if that one walked
// STAGE_SHARED_NODES: a shared stage ends sooner, and a few nodes tell
// nothing. Nothing inside a prime split is shared out, and every walker
// walks a split opened above the shares, so a stage after one with more
// than STAGE_SPLIT_MOST of its nodes inside splits runs on one thread
// (2211809/4770308's 7 terms under 354,176 have 98% there and took 0.30 s
// shared rather than 0.21 s), unless shares at or above the nodes that
// opened the splits leave as few nodes above them as other shares do:
// 9699238/9699241's splits open five and six terms from the end, and its
// 9 terms took 3.9 s on one thread and 1.0 s shared.
inline constexpr std::chrono::steady_clock::duration STAGE_SHARED_AFTER = std::chrono::milliseconds(20);
inline constexpr int STAGE_SHARED_LEAST = 3;
inline constexpr long long STAGE_SHARED_NODES = 1000;
inline constexpr double STAGE_SPLIT_MOST = 0.9;

// A node splits on a prime of its remainder's denominator when that is
// estimated to cost less than the plain scan of the node, taking a search
// with t terms left to cost about CHILD_GROWTH^t steps.
inline constexpr double CHILD_GROWTH = 8;

// A prime below the cube root of the bound is split on only where its power
// in the denominator has at most this many multiples in reach, as for
// b = 2^23, 3^14 or 2^7 5^7 near the bound: 9999999/10^7 took 2.5 s and
// takes 0.3 s, 8388607/2^23 gave no answer in two minutes and takes 0.1 s.
// With no such limit the estimates alone choose, and 4782968/3^14 takes 19 s
// rather than 0.2 s.
inline constexpr ll SMALL_PRIME_MULTIPLES = 1000;

// A split over at most this many multiples completes its sets of three or
// more elements from a table of all pairs of them (n^2/2 entries of 8 bytes).
inline constexpr ll PAIR_TABLE_MULTIPLES = 512;

// A split over at most this many multiples also completes its sets of four
// or more elements from a table of all their 4-element sets (C(n, 4)
// entries of 8 bytes: 5 MB at 64), built once the split has extended a
// QUAD_TABLE_DIVISOR-th as many sets as the table has entries. An entry
// costs about a quarter of an extended set (60 multiples: 0.04 s for the
// table, 0.5 s for two million sets), so by then the split has spent on
// sets what the table costs, and at worst it pays for the table twice. At
// the root of 7333123/7333126 (51 multiples of 192977, sets of up to 9)
// the sets extended were tens of millions.
inline constexpr ll QUAD_TABLE_MULTIPLES = 64;
inline constexpr ll QUAD_TABLE_DIVISOR = 4;

}  // namespace egyptian
