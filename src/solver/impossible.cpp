#include "solver/impossible.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "solver/limits.hpp"
#include "solver/number_theory.hpp"

namespace egyptian {

namespace {

constexpr int NONE = LAST_LIMIT + 1;

// Up to this many multiples of a prime, every set of them is tried.
constexpr ll FEW_MULTIPLES = 16;

// The fewest terms 1 + 1/2 + ... can reach num/den with: distinct unit
// fractions add up to at most that much.
int harmonic_terms(i128 num, i128 den) {
    const double value = static_cast<double>(num) / static_cast<double>(den);
    double harmonic = 0.0;
    for (int k = 1; k <= LAST_LIMIT; ++k) {
        harmonic += 1.0 / k;
        // The margin is far above the rounding error of either side.
        if (harmonic * (1.0 + 1e-12) >= value) return k;
    }
    return NONE;
}

// A prime p with p * p > MAX_D divides a term d <= MAX_D at most once, as
// d = k * p with k <= MAX_D / p, and every other term leaves p out of the
// sum's denominator. So some set of those k must have
// sum 1/k == num * (den / p)^-1 (mod p). Returns the fewest elements such a
// set can have (NONE when there is none), by a table of the fewest elements
// that reach each residue. As (MAX_D / p) * p <= MAX_D, the table and the
// work both stay within MAX_D.
int fewest_multiples(i128 num, ll den, ll p) {
    const ll count = MAX_D / p;
    const ll want = mod_small(num, p) * inverse_mod((den / p) % p, p) % p;
    if (count <= FEW_MULTIPLES) {
        // Few enough to try every set: cheaper than a table of size p.
        std::vector<ll> inverses;
        for (ll k = 1; k <= count; ++k) inverses.push_back(inverse_mod(k, p));
        int fewest = NONE;
        for (std::uint32_t set = 1; set < (1u << count); ++set) {
            ll sum = 0;
            for (ll k = 0; k < count; ++k)
                if (set >> k & 1) sum += inverses[static_cast<std::size_t>(k)];
            if (sum % p == want) fewest = std::min(fewest, std::popcount(set));
        }
        return fewest;
    }
    // fewest[r]: the fewest of the k so far whose reciprocals sum to r mod p
    // (0xff: none, or more than fit in a byte, far above LAST_LIMIT either
    // way). Adding k moves every entry up by 1/k mod p, in two contiguous runs.
    constexpr std::uint8_t unreached = 0xff;
    const auto size = static_cast<std::size_t>(p);
    std::vector<std::uint8_t> fewest(size, unreached), before(size);
    fewest[0] = 0;
    auto relax = [](std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            const auto with = static_cast<std::uint8_t>(from[i] + (from[i] != unreached));
            to[i] = std::min(to[i], with);
        }
    };
    for (ll k = 1; k <= count; ++k) {
        before = fewest;
        const auto step = static_cast<std::size_t>(inverse_mod(k, p));
        relax(fewest.data() + step, before.data(), size - step);
        relax(fewest.data(), before.data() + (size - step), step);
    }
    const std::uint8_t found = fewest[static_cast<std::size_t>(want)];
    return found == unreached ? NONE : std::min<int>(found, NONE);
}

}  // namespace

int fewest_terms(i128 num, ll den, const std::vector<PrimePower>& factors, ll rest) {
    int fewest = harmonic_terms(num, den);
    // Every term is at least 1/MAX_D.
    if (num * MAX_D < den) return NONE;
    // Each prime power of the reduced denominator must divide some chosen
    // denominator, so it cannot exceed MAX_D.
    if (rest != 1) return NONE;
    // 1/den is its own answer: no bound can say more.
    if (num == 1) return 1;
    for (const auto& [prime, exp] : factors) {
        ll power = 1;
        for (int i = 0; i < exp; ++i) {
            if (power > MAX_D / prime) return NONE;
            power *= prime;
        }
        if (prime * prime > MAX_D) fewest = std::max(fewest, fewest_multiples(num, den, prime));
    }
    return fewest;
}

}  // namespace egyptian
