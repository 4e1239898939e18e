#pragma once
// Splitting a node on a prime of its remainder's denominator.
//
// Let p^e exactly divide the remainder's denominator, where no multiple of
// p^(e+1) can still be a term. The terms that carry p^e are p^e * k with p
// not dividing k, and together they must cancel it: their k satisfy
// sum 1/k == num * (den / p^e)^-1 (mod p). When p^e has few multiples in
// reach, the node tries each set K of them that meets this congruence, and
// searches what is left (whose denominator has lost p^e) with multiples of
// p^e excluded. doc/algorithm.md gives the argument.

#include "solver/search.hpp"

namespace egyptian {

// True when the node is dealt with here: split on a prime, or proved empty
// because its denominator holds a prime power that no admissible term can
// carry. False leaves it to the plain scan of the next term. The terms after
// the next one can carry a denominator of at most `carried_later` (0: not
// known), which tells what the scan costs.
bool split_on_prime(Search& search, const Remainder& rem, int depth, i128 carried_later);

}  // namespace egyptian
