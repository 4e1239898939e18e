#include "solver/number_theory.hpp"

#include <atomic>
#include <bit>
#include <cstdint>

namespace egyptian {

std::uint64_t binary_gcd(std::uint64_t a, std::uint64_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    const int shift = std::countr_zero(a | b);
    a >>= std::countr_zero(a);
    while (b != 0) {
        b >>= std::countr_zero(b);
        if (a > b) std::swap(a, b);
        b -= a;
    }
    return a << shift;
}

namespace {

// The primes below 3163 > sqrt(10^7): enough to factor any denominator the
// search may choose.
constexpr int SMALL_PRIME_LIMIT = 3163;

std::vector<ll> make_small_primes() {
    std::vector<bool> composite(SMALL_PRIME_LIMIT + 1, false);
    std::vector<ll> primes;
    for (ll i = 2; i <= SMALL_PRIME_LIMIT; ++i) {
        if (composite[i]) continue;
        primes.push_back(i);
        for (ll j = i * i; j <= SMALL_PRIME_LIMIT; j += i) composite[j] = true;
    }
    return primes;
}

const std::vector<ll>& small_primes() {
    static const std::vector<ll> primes = make_small_primes();
    return primes;
}

// Factoring a term by trial division costs up to 446 divisions; a search
// that factors many terms is better served by a table of the smallest prime
// factor of every d <= 10^7 (20 MB, built in some tens of milliseconds). It
// is built once this many terms have been factored by trial division.
constexpr unsigned TRIAL_FACTORINGS_BEFORE_TABLE = 50'000;
constexpr ll TABLE_LIMIT = 10'000'000;

// smallest[d]: the smallest prime factor of composite d <= TABLE_LIMIT (it is
// at most sqrt(TABLE_LIMIT), so it fits in 16 bits), 0 for a prime.
std::vector<std::uint16_t> make_smallest_prime_table() {
    std::vector<std::uint16_t> smallest(TABLE_LIMIT + 1, 0);
    for (const ll p : small_primes()) {
        if (p * p > TABLE_LIMIT) break;
        for (ll j = p * p; j <= TABLE_LIMIT; j += p)
            if (smallest[static_cast<std::size_t>(j)] == 0) smallest[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(p);
    }
    return smallest;
}

// Terms below this size, the many small terms of long representations
// among them, are factored through a table of their own (128 KB, built at
// once), so that they neither cost a trial division each nor bring on the
// large table.
constexpr ll SMALL_TABLE_LIMIT = 1 << 16;

const std::uint16_t* small_smallest_prime_table() {
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> smallest(SMALL_TABLE_LIMIT, 0);
        for (const ll p : small_primes()) {
            if (p * p >= SMALL_TABLE_LIMIT) break;
            for (ll j = p * p; j < SMALL_TABLE_LIMIT; j += p)
                if (smallest[static_cast<std::size_t>(j)] == 0) smallest[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(p);
        }
        return smallest;
    }();
    return table.data();
}

std::atomic<unsigned> trial_factorings{0};

// The table once it is worth building (built by the first thread to ask),
// nullptr before.
const std::uint16_t* smallest_prime_table() {
    static std::atomic<const std::uint16_t*> ready{nullptr};
    if (const std::uint16_t* table = ready.load(std::memory_order_acquire)) return table;
    if (trial_factorings.fetch_add(1, std::memory_order_relaxed) < TRIAL_FACTORINGS_BEFORE_TABLE) return nullptr;
    static const std::vector<std::uint16_t> table = make_smallest_prime_table();
    ready.store(table.data(), std::memory_order_release);
    return table.data();
}

}  // namespace

i128 gcd_positive(i128 a, i128 b) {
    constexpr i128 word = static_cast<i128>(1) << 64;
    if (a < word && b < word)
        return static_cast<i128>(binary_gcd(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)));
    // One division evens out operands of very different sizes; from there
    // the binary method's shifts and subtractions beat 128-bit divisions.
    if (a < b) std::swap(a, b);
    if (b == 0) return a;
    a %= b;
    if (a == 0) return b;
    auto trailing_zeros = [](u128 x) {
        const auto low = static_cast<std::uint64_t>(x);
        return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(x >> 64));
    };
    auto x = static_cast<u128>(a), y = static_cast<u128>(b);
    const int shift = std::min(trailing_zeros(x), trailing_zeros(y));
    x >>= trailing_zeros(x);
    while (y != 0) {
        y >>= trailing_zeros(y);
        if (x > y) std::swap(x, y);
        y -= x;
    }
    return static_cast<i128>(x << shift);
}

std::vector<PrimePower> factor_up_to(ll n, ll limit, ll& rest) {
    std::vector<PrimePower> found;
    auto take = [&](ll p) {
        int exp = 0;
        while (n % p == 0) {
            n /= p;
            ++exp;
        }
        if (exp > 0) found.push_back({p, exp});
    };
    take(2);
    // p <= n / p keeps p * p from overflowing for n near 2^63.
    for (ll p = 3; p <= limit && p <= n / p; p += 2) take(p);
    if (n > 1 && n <= limit) {
        // Every factor up to sqrt(n) is gone, so n is a prime within the limit.
        found.push_back({n, 1});
        n = 1;
    }
    rest = n;
    return found;
}

DistinctPrimes distinct_primes(ll d) {
    DistinctPrimes out;
    const std::uint16_t* table = d < SMALL_TABLE_LIMIT ? small_smallest_prime_table()
                                 : d <= TABLE_LIMIT   ? smallest_prime_table()
                                                      : nullptr;
    if (table != nullptr) {
        while (d > 1) {
            const ll p = table[d] == 0 ? d : table[d];
            out.primes[out.count++] = p;
            do d /= p;
            while (d % p == 0);
        }
        // The table gives the primes in increasing order, as below.
        return out;
    }
    for (const ll p : small_primes()) {
        if (p * p > d) break;
        if (d % p != 0) continue;
        out.primes[out.count++] = p;
        do d /= p;
        while (d % p == 0);
    }
    if (d > 1) out.primes[out.count++] = d;
    return out;
}

ll mod_small(i128 n, ll p) {
    const auto u = static_cast<std::uint64_t>(p);
    const auto high = static_cast<std::uint64_t>(static_cast<u128>(n) >> 64) % u;
    // high * 2^64 + low with high < p: its quotient by p fits in 64 bits, so
    // this is one hardware division, not the general 128-bit one.
    return static_cast<ll>((static_cast<u128>(high) << 64 | static_cast<std::uint64_t>(n)) % u);
}

i128 divide_small(i128 n, ll p, ll& rest) {
    const auto u = static_cast<std::uint64_t>(p);
    const auto high = static_cast<std::uint64_t>(static_cast<u128>(n) >> 64);
    const auto low = static_cast<std::uint64_t>(n);
    // Long division by 32-bit digits: each partial dividend is below 2^64
    // as every remainder is below p < 2^32.
    const std::uint64_t q_high = high / u;
    std::uint64_t r = high % u;
    const std::uint64_t upper = r << 32 | low >> 32;
    const std::uint64_t q_mid = upper / u;
    r = upper % u;
    const std::uint64_t lower = r << 32 | (low & 0xffffffffu);
    const std::uint64_t q_low = lower / u;
    rest = static_cast<ll>(lower % u);
    return static_cast<i128>(static_cast<u128>(q_high) << 64 | (q_mid << 32 | q_low));
}

ll quotient_at_most(i128 n, i128 d, ll cap) {
    const double estimate = to_double(n) / to_double(d);
    // The estimate is within a relative 1e-15 of n / d.
    if (estimate >= static_cast<double>(cap) + 2) return cap;
    ll q = static_cast<ll>(estimate);
    auto above = [&](ll k) {  // k * d > n
        i128 product;
        return __builtin_mul_overflow(static_cast<i128>(k), d, &product) || product > n;
    };
    while (q > 0 && above(q)) --q;
    while (!above(q + 1)) ++q;
    return std::min(q, cap);
}

void inverses_mod(const std::vector<ll>& xs, ll p, std::vector<ll>& out) {
    // prefix[i] = xs[0] * ... * xs[i] mod p; one inverse of the whole product,
    // then each inverse from the prefix before it.
    out.resize(xs.size());
    if (xs.empty()) return;
    ll product = 1;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        product = product * (xs[i] % p) % p;
        out[i] = product;
    }
    ll inverse = inverse_mod(product, p);
    for (std::size_t i = xs.size() - 1; i > 0; --i) {
        const ll before = out[i - 1];
        out[i] = inverse * before % p;
        inverse = inverse * (xs[i] % p) % p;
    }
    out[0] = inverse;
}

ll inverse_mod(ll x, ll m) {
    ll old_r = ((x % m) + m) % m, r = m;
    ll old_s = 1, s = 0;
    while (r != 0) {
        const ll q = old_r / r;
        old_r -= q * r;
        std::swap(old_r, r);
        old_s -= q * s;
        std::swap(old_s, s);
    }
    return ((old_s % m) + m) % m;
}

}  // namespace egyptian
