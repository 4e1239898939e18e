#pragma once
// Proofs, before any search, that a fraction has no representation.

#include <vector>

#include "solver/number_theory.hpp"
#include "solver/state.hpp"

namespace egyptian {

// True when num/den (positive, in lowest terms) is proved to have no
// representation as at most 101 distinct unit fractions with denominators up
// to MAX_D: it is worth more than 1 + 1/2 + ... + 1/101 or less than 1/MAX_D,
// its denominator has a prime power above MAX_D, or a large prime of the
// denominator cannot be supplied by the few multiples of it up to MAX_D.
// `factors` and `rest` are the denominator's factorization by factor_up_to
// with limit MAX_D. False proves nothing.
bool proves_no_representation(i128 num, ll den, const std::vector<PrimePower>& factors, ll rest);

}  // namespace egyptian
