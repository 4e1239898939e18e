#pragma once
// Closed forms for the last one or two terms of a branch: no scan of
// candidates term by term.

#include "solver/search.hpp"

namespace egyptian {

// The one remaining term: rem itself, when it is a unit fraction the branch
// admits.
void one_term(Search& search, const Remainder& rem);

// The two remaining terms 1/x + 1/y = rem, x < y, both above the path and
// admissible: the pair this branch prefers is recorded (the smallest y; but
// when the floor already sets the largest denominator, the smallest x among
// the pairs with y at most the floor).
void two_terms(Search& search, const Remainder& rem);

}  // namespace egyptian
