#pragma once
// Exact fraction helpers and the search record.

#include <cstdint>
#include <utility>
#include <vector>

namespace egyptian {

using ll = std::int64_t;
// Wide enough for any product of two values below 2^63, so no step of the
// search has to wrap around.
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// The part of the target still to be covered (num/den) and the unit-fraction
// denominators chosen so far, in the order chosen.
struct State {
    ll num = 0;
    ll den = 1;
    std::vector<ll> dens;

    // The largest chosen denominator, or 0 when none has been chosen.
    ll max_den() const;
};

// Euclid's loop with the truncating remainder and no absolute value, so the
// sign of the result follows the operands: gcd(x, 0) = x, gcd(0, y) = y,
// gcd(4, -6) = -2.
i128 gcd(i128 a, i128 b);

// (n / g, d / g) with g = gcd(|n|, d), both divisions truncating. Only the
// numerator's sign is dropped before the gcd, so reduce(3, -4) = (-3, 4) while
// reduce(-1, -2) stays (-1, -2). reduce(0, 0) has no common divisor to remove
// and is returned unchanged. Taking ll operands in i128 keeps |n| and the
// quotients exact even at -2^63.
std::pair<i128, i128> reduce(i128 n, i128 d);

}  // namespace egyptian
