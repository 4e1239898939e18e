#pragma once
// Remainders too wide for 128 bits. A long representation's first terms
// leave remainders whose denominators can pass any fixed width (the lcm of
// the terms, 1 to 80, is about 2^110); the search goes on with them in
// arbitrary precision (GMP) until a denominator comes back within
// search.den_cap, where the 128-bit search takes over. Only the scan and the
// rules of carrying run here: a node this wide has five or more terms left
// (B^4 < 2^116), where neither the closed forms for the last terms nor a
// split on a prime apply.

#include <gmpxx.h>

#include <vector>

#include "solver/search.hpp"

namespace egyptian {

// A remainder num/den, positive and in lowest terms, of any width.
struct WideRemainder {
    mpz_class num;
    mpz_class den;
};

mpz_class to_wide(i128 value);

// value when it fits in 128 bits (below 2^126 in absolute value).
bool to_narrow(const mpz_class& value, i128& out);

// Searches what the next term d leaves of `rem` when that is too wide for
// 128 bits (subtract_unit failed), with d on the path.
void search_wide_child(Search& search, const Remainder& rem, int depth, ll d);

// rem - (1/power)(1/k_1 + ... + 1/k_n), exactly, in lowest terms (its
// numerator may be zero or negative).
WideRemainder wide_rest_of_set(const Remainder& rem, ll power, const std::vector<ll>& ks);

// The prime powers of a child's wide denominator, as child_factors.
void child_factors(const std::vector<DenPower>& parent, const ll* added, int added_count, const WideRemainder& child,
                   std::vector<DenPower>& out);

// dfs for a remainder whose denominator exceeds search.den_cap, with
// search.den_factors[depth] holding its prime powers.
void dfs_wide(Search& search, const WideRemainder& rem, int depth);

}  // namespace egyptian
