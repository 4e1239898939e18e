#include "solver/impossible.hpp"

#include "solver/limits.hpp"
#include "solver/number_theory.hpp"

namespace egyptian {

namespace {

bool above_harmonic_limit(i128 num, i128 den) {
    double harmonic = 0.0;
    for (int k = 1; k <= LAST_LIMIT; ++k) harmonic += 1.0 / k;
    // The margin is far above the rounding error of either side.
    return static_cast<double>(num) / static_cast<double>(den) > harmonic * (1.0 + 1e-12);
}

// Whether some subset of {1/k mod p : k in [k, k_max]} sums to want - sum mod p.
bool subset_reaches(ll k, ll k_max, ll sum, ll want, ll p) {
    if (sum == want) return true;
    if (k > k_max) return false;
    const ll with_k = (sum + inverse_mod(k, p)) % p;
    return subset_reaches(k + 1, k_max, with_k, want, p) || subset_reaches(k + 1, k_max, sum, want, p);
}

// The terms whose denominators carry p are (1/p)(1/k1 + 1/k2 + ...) for
// distinct k <= MAX_D / p; the others leave no p in the denominator. So the
// representation needs 1/k1 + 1/k2 + ... == num / (den / p) modulo p.
// When those multiples are few, every choice of them is tried.
bool multiples_cannot_supply(i128 num, ll den, ll p) {
    const ll k_max = MAX_D / p;
    if (k_max > MAX_MULTIPLES) return false;
    const ll cofactor = den / p;
    const ll want = static_cast<ll>(num % p) * inverse_mod(cofactor % p, p) % p;
    return !subset_reaches(1, k_max, 0, want, p);
}

}  // namespace

bool proves_no_representation(i128 num, ll den, const std::vector<PrimePower>& factors, ll rest) {
    if (above_harmonic_limit(num, den)) return true;
    // Every term is at least 1/MAX_D.
    if (num * MAX_D < den) return true;
    // Each prime power of the reduced denominator must divide some chosen
    // denominator, so it cannot exceed MAX_D.
    if (rest != 1) return true;
    for (const auto& [prime, exp] : factors) {
        ll power = 1;
        for (int i = 0; i < exp; ++i) {
            if (power > MAX_D / prime) return true;
            power *= prime;
        }
        if (prime * prime > MAX_D && multiples_cannot_supply(num, den, prime)) return true;
    }
    return false;
}

}  // namespace egyptian
