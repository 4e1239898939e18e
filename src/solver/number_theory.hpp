#pragma once
// Integer helpers for the search: gcd of positive values, trial-division
// factoring and modular inverses.

#include <array>
#include <cstdint>
#include <vector>

#include "solver/state.hpp"

namespace egyptian {

// gcd of two non-negative values; fast when both fit in 64 bits.
i128 gcd_positive(i128 a, i128 b);

// gcd of two values below 2^64 (0 when both are 0).
std::uint64_t binary_gcd(std::uint64_t a, std::uint64_t b);

struct PrimePower {
    ll prime;
    int exp;
};

// p^exp exactly dividing a remainder's denominator, with that power, and
// the residue mod p of k in power * k if that is the only term still to come
// that power divides (0: not worked out; the search then does without it).
struct DenPower {
    ll prime;
    int exp;
    ll power;
    ll lone = 0;
};

// The prime powers of n > 0 with primes up to `limit`, ascending. What is left
// of n goes to `rest`: 1, or a number whose prime factors all exceed `limit`.
std::vector<PrimePower> factor_up_to(ll n, ll limit, ll& rest);

// The distinct primes of 1 <= d <= 10^7, increasing: at most 8, as
// 2*3*5*...*23 > 10^7. Safe to call from several threads at once.
struct DistinctPrimes {
    std::array<ll, 8> primes{};
    int count = 0;
};
DistinctPrimes distinct_primes(ll d);

// n mod p for 0 <= n < 2^127 and 0 < p < 2^32, without a 128-bit division.
ll mod_small(i128 n, ll p);

// n / p, leaving n mod p in `rest`, for the same n and p: 64-bit divisions
// only.
i128 divide_small(i128 n, ll p, ll& rest);

// x in double, rounded as static_cast<double>(x) rounds it: most values the
// search converts fit in 64 bits, where one instruction does what the
// 128-bit conversion's library call does.
inline double to_double(i128 x) {
    const auto low = static_cast<ll>(x);
    return low == x ? static_cast<double>(low) : static_cast<double>(x);
}

// min(a * b, cap) for 0 <= a, b and cap > 0, without overflow (or a
// division).
inline i128 times_at_most(i128 a, i128 b, i128 cap) {
    i128 product;
    return __builtin_mul_overflow(a, b, &product) || product > cap ? cap : product;
}

// min(floor(n / d), cap) for n >= 0, d > 0 and 0 <= cap < 2^50, exactly:
// a floating-point estimate, corrected, instead of a 128-bit division.
ll quotient_at_most(i128 n, i128 d, ll cap);

// x^-1 mod m for 0 < m < 2^62 and x coprime to m (a prime m not dividing
// x, say).
ll inverse_mod(ll x, ll m);

// a * b mod m for 0 <= a, b < m < 2^62: in 64 bits below 2^31.
inline ll mul_mod(ll a, ll b, ll m) {
    return m < (ll{1} << 31) ? a * b % m : static_cast<ll>(static_cast<i128>(a) * b % m);
}

// The least x >= low with x = residue (mod m), for m > 0.
inline ll least_in_class(ll low, ll residue, ll m) { return low + ((residue - low) % m + m) % m; }

// out[i] = xs[i]^-1 mod p for each i, as inverse_mod, with one inversion in all.
void inverses_mod(const std::vector<ll>& xs, ll p, std::vector<ll>& out);

}  // namespace egyptian
