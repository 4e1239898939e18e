#pragma once
// What can be proved before any search: a lower bound on the number of terms
// of every representation, which exceeds LAST_LIMIT when there is none.

#include <vector>

#include "solver/number_theory.hpp"
#include "solver/state.hpp"

namespace egyptian {

// A number of terms that every representation of num/den (positive, in
// lowest terms) as distinct unit fractions with denominators up to MAX_D
// needs at least; LAST_LIMIT + 1 when it has none with LAST_LIMIT terms or
// fewer. It has none when it is worth more than 1 + 1/2 + ... + 1/101 or less
// than 1/MAX_D, when its denominator has a prime power above MAX_D, or when
// no set of the multiples up to MAX_D of a large prime of the denominator
// can cancel that prime. `factors` and `rest` are the denominator's
// factorization by factor_up_to with limit MAX_D.
int fewest_terms(i128 num, ll den, const std::vector<PrimePower>& factors, ll rest);

}  // namespace egyptian
