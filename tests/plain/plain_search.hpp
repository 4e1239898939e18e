#pragma once
// The search exactly as first designed, kept as a reference for the tests and
// the benchmark: every successor list built in full with a copy of the path,
// every solution at the successful limit recorded, the optimistic sum formed
// afresh for every candidate. The one change is that fractions are held in
// 128 bits, so that it stays exact where 64-bit products would wrap around.

#include <cstdint>
#include <optional>
#include <vector>

namespace plain {

using ll = std::int64_t;
__extension__ typedef __int128 i128;

struct State {
    i128 num;
    i128 den;
    std::vector<ll> dens;
};

// Every solution at the first depth limit that has one, in the order found,
// or nothing when limits 1 to 101 all fail. The input must be positive.
std::vector<State> solutions_at_first_limit(ll a, ll b);

// The chosen representation among those solutions, if any.
std::optional<std::vector<ll>> best_representation(ll a, ll b);

}  // namespace plain
