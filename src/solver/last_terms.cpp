#include "solver/last_terms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace egyptian {

namespace {

// A remainder denominator of at most den_bound[2] < 10^14 has at most 12
// distinct primes (2 * 3 * ... * 41 > 10^14).
struct Factored {
    std::array<PrimePower, 16> powers{};
    int count = 0;
};

// Factors the remainder denominator s over the primes that can occur in it.
// False if s does not factor over them, which exact arithmetic rules out.
bool factor_remainder_den(Search& search, const Remainder& rem, Factored& out) {
    ll rest = static_cast<ll>(rem.den);
    each_prime_of_remainder(search, rem, 2, [&](ll p) {
        if (rest % p != 0) return true;
        int exp = 0;
        do {
            rest /= p;
            ++exp;
        } while (rest % p == 0);
        if (out.count == static_cast<int>(out.powers.size())) return false;
        out.powers[out.count++] = {p, exp};
        return rest > 1;
    });
    return rest == 1;
}

// Room for a value per prime of a Factored.
constexpr std::size_t FACTORED_PRIMES = std::tuple_size_v<decltype(Factored::powers)>;

// reach[i]: the largest factor that the primes from powers[i] on can add to
// a divisor of s^2, the product of their p^(2e), or REACH_CAP where that is
// larger: above every t (t < s < 10^14), so it never cuts a branch.
constexpr ll REACH_CAP = static_cast<ll>(1) << 62;
using Reach = std::array<ll, FACTORED_PRIMES + 1>;

void fill_reach(const Factored& f, Reach& reach) {
    reach[static_cast<std::size_t>(f.count)] = 1;
    for (int i = f.count - 1; i >= 0; --i) {
        ll r = reach[static_cast<std::size_t>(i) + 1];
        const ll p = f.powers[static_cast<std::size_t>(i)].prime;
        for (int e = 0; e < 2 * f.powers[static_cast<std::size_t>(i)].exp; ++e) r = r > REACH_CAP / p ? REACH_CAP : r * p;
        reach[static_cast<std::size_t>(i)] = r;
    }
}

// Every divisor t of s^2 with t_lo <= t <= t_hi, by prime exponents, as
// t = t1 * t2 with t1 and t2 divisors of s (so that s^2 / t = (s / t1) *
// (s / t2) needs no 128-bit division). A branch that cannot reach t_lo even
// with every prime left at its highest power holds no such t and is not
// entered. Under a large bound t_lo is near s, and most divisors below s
// lie under it: 9/2's nodes two terms from the end under 10^7 visit 8
// thousand divisors, not a hundred thousand.
template <typename Visit>
void each_divisor_of_square(const Factored& f, const Reach& reach, int index, ll t1, ll t2, ll t_lo, ll t_hi,
                            Visit& visit) {
    if (static_cast<i128>(t1) * t2 * reach[static_cast<std::size_t>(index)] < t_lo) return;
    if (index == f.count) {
        visit(t1, t2);
        return;
    }
    const ll p = f.powers[index].prime;
    const int exp = f.powers[index].exp;
    for (int e = 0; e <= 2 * exp; ++e) {
        each_divisor_of_square(f, reach, index + 1, t1, t2, t_lo, t_hi, visit);
        if (t1 > t_hi / t2 / p) break;
        (e < exp ? t1 : t2) *= p;
    }
}

// The divisors of s^2 split in two halves by the primes of s, so that
// every divisor is one of the first times one of the second. `first` has a
// bit for each prime of the first half; the counts are the divisors of
// each half's part of s^2.
struct Halves {
    unsigned first = 0;
    std::array<double, 2> count{1, 1};
};

// A value for each prime of a Factored, by its index.
using PerPrime = std::array<ll, FACTORED_PRIMES>;

// Halves of about equal counts, the primes with the most exponents placed
// first, each in the half with fewer divisors so far.
Halves split_in_halves(const Factored& f) {
    static_assert(FACTORED_PRIMES <= 32, "a bit for each prime");
    std::array<int, FACTORED_PRIMES> order{};
    for (int i = 0; i < f.count; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.begin() + f.count, [&](int a, int b) {
        return f.powers[static_cast<std::size_t>(a)].exp > f.powers[static_cast<std::size_t>(b)].exp;
    });
    Halves halves;
    for (int k = 0; k < f.count; ++k) {
        const int i = order[static_cast<std::size_t>(k)];
        const bool first = halves.count[0] <= halves.count[1];
        halves.count[first ? 0 : 1] *= 2 * f.powers[static_cast<std::size_t>(i)].exp + 1;
        if (first) halves.first |= 1U << i;
    }
    return halves;
}

// The divisors at most `most` of one half's part of s^2 (the primes of f
// whose bits `primes` has), each with a residue mod r that each factor p
// multiplies by step[i] for the prime's index i: p mod r, or its inverse.
void half_divisors(const Factored& f, unsigned primes, const PerPrime& step, ll r, ll most,
                   std::vector<ResidueOf>& out) {
    out.assign(1, ResidueOf{1 % r, 1});
    for (int i = 0; i < f.count; ++i) {
        if ((primes >> i & 1U) == 0) continue;
        const ll p = f.powers[static_cast<std::size_t>(i)].prime;
        const int top = 2 * f.powers[static_cast<std::size_t>(i)].exp;
        const std::size_t before = out.size();
        for (std::size_t j = 0; j < before; ++j) {
            ResidueOf d = out[j];
            for (int e = 0; e < top && d.value <= most / p; ++e) {
                d.value *= p;
                d.residue = mul_mod(d.residue, step[static_cast<std::size_t>(i)], r);
                out.push_back(d);
            }
        }
    }
}

// Calls visit(t) for every divisor t of s^2 with t_lo <= t <= t_hi and
// t == -s (mod r), met in the middle: t = t1 * t2 with t1 from the first
// half and t2 from the second, so t2 == -s / t1 (mod r). The second half is
// sorted by residue and each t1 looks up the one residue it needs, so the
// cost is the halves', each about the square root of the divisors, and not
// the divisors'. r > 1 is coprime to s, as the remainder is in lowest terms.
template <typename Visit>
void each_divisor_by_residue(Search& search, const Factored& f, const Halves& halves, ll r, ll s, ll t_lo, ll t_hi,
                             Visit&& visit) {
    PerPrime to_first{};
    PerPrime to_second{};
    for (int i = 0; i < f.count; ++i) {
        const ll p = f.powers[static_cast<std::size_t>(i)].prime % r;
        to_first[static_cast<std::size_t>(i)] = inverse_mod(p, r);
        to_second[static_cast<std::size_t>(i)] = p;
    }
    std::vector<ResidueOf>& first = search.divisor_halves[0];
    std::vector<ResidueOf>& second = search.divisor_halves[1];
    // The first half's residues are those of 1/t1.
    half_divisors(f, halves.first, to_first, r, t_hi, first);
    half_divisors(f, ~halves.first, to_second, r, t_hi, second);
    std::sort(second.begin(), second.end(),
              [](const ResidueOf& a, const ResidueOf& b) { return a.residue < b.residue; });
    const ll minus_s = (r - s % r) % r;
    for (const ResidueOf& t1 : first) {
        const ll wanted = mul_mod(minus_s, t1.residue, r);
        auto it = std::lower_bound(second.begin(), second.end(), wanted,
                                   [](const ResidueOf& d, ll residue) { return d.residue < residue; });
        for (; it != second.end() && it->residue == wanted; ++it) {
            if (it->value > t_hi / t1.value) continue;
            const ll t = t1.value * it->value;
            if (t >= t_lo) visit(t);
        }
    }
}

}  // namespace

void one_term(Search& search, const Remainder& rem) {
    if (rem.num != 1 || rem.den <= prev_den(search) || rem.den > search.bound) return;
    const ll d = static_cast<ll>(rem.den);
    if (admissible(search, d)) record(search, {d});
}

namespace {

// A pair x < y for the last two terms (x = 0: none yet).
struct Pair {
    ll x = 0;
    ll y = 0;
};

// Whether `a` is preferred to `b` (both complete the same branch): the
// smaller largest denominator, counting the floor, then the smaller x (which
// decides between the two full lists, as y falls when x rises).
bool preferred(const Search& search, Pair a, Pair b) {
    if (b.x == 0) return true;
    const ll a_max = std::max(a.y, search.floor), b_max = std::max(b.y, search.floor);
    return a_max != b_max ? a_max < b_max : a.x < b.x;
}

// Whether d may be one of the two terms when both are to be multiples of
// `required` (a multiple of search.required).
bool fits(const Search& search, ll d, ll required) { return d % required == 0 && admissible(search, d); }

// The preferred pair 1/x + 1/y = r/s with prev < x < y <= bound, both
// multiples of `required`, among those without a prime above the square root
// of the bound left to place: by scanning x, or by the divisors of s^2.
// With t = r*x - s the pair has t * (r*y - s) = s^2: t is a divisor of s^2
// below s, and y falls as x rises.
void pair_by_divisors(Search& search, const Remainder& rem, ll required, Pair& best) {
    const ll x_lo = std::max(prev_den(search) + 1, bound_first(search, rem, 2));
    const ll x_hi = static_cast<ll>(std::min<i128>((2 * rem.den - 1) / rem.num, search.bound - 1));
    if (x_lo > x_hi) return;
    // s <= den_bound[2] < bound^2 <= 10^14, so s * x < 2^87 and s^2 < 2^94.
    const ll r = static_cast<ll>(rem.num);
    const ll s = static_cast<ll>(rem.den);

    // From x_tie up, y is at most the floor, which already sets the largest
    // denominator: those pairs tie, and the smallest x wins. Below it the
    // largest x (smallest y) wins.
    ll x_tie = x_hi + 1;
    if (search.floor > 0) {
        const i128 excess = static_cast<i128>(r) * search.floor - s;
        if (excess > 0) x_tie = static_cast<ll>(std::min<i128>(x_tie, (static_cast<i128>(s) * search.floor + excess - 1) / excess));
    }
    x_tie = std::max(x_tie, x_lo);

    auto offer = [&](Pair pair) {
        if (preferred(search, pair, best)) best = pair;
    };
    // y = s*x / t when that is whole. From x_lo up y is at most the bound,
    // far below 2^53, so the quotient in double is within 10^-8 of it and
    // rounds to it; a product checks it exactly, where a 128-bit division
    // costs several times as much. A quotient out of range is no term.
    auto partner = [&](ll x) -> ll {
        const ll t = r * x - s;
        const double quotient = static_cast<double>(s) * static_cast<double>(x) / static_cast<double>(t);
        if (!(quotient < 0x1p53)) return 0;
        const auto y = static_cast<ll>(quotient + 0.5);
        if (static_cast<i128>(y) * t != static_cast<i128>(s) * x) return 0;
        return fits(search, x, required) && fits(search, y, required) ? y : 0;
    };
    auto scan = [&] {
        for (ll x = (x_tie + required - 1) / required * required; x <= x_hi; x += required)
            if (const ll y = partner(x)) return offer({x, y});
        for (ll x = std::min(x_tie - 1, x_hi) / required * required; x >= x_lo; x -= required)
            if (const ll y = partner(x)) return offer({x, y});
    };
    const ll width = (x_hi - x_lo) / required + 1;
    Factored f;
    if (width <= SCAN_LIMIT || !factor_remainder_den(search, rem, f)) return scan();
    double divisors = 1;
    for (int i = 0; i < f.count; ++i) divisors *= 2 * f.powers[i].exp + 1;
    const ll t_lo = r * x_lo - s;
    const ll t_hi = r * x_hi - s;

    // What each way costs, in steps: the scan one a first term; the walk
    // of the divisors about one a divisor below s, half of them (the bounds
    // on t cut off more); meeting in the middle by residue both halves,
    // the second sorted, and the divisors whose residue is right, one in r.
    const Halves halves = split_in_halves(f);
    const double sorted = std::log2(halves.count[1] + 1) + 1;
    const double by_residue = (halves.count[0] + halves.count[1]) * sorted + divisors / static_cast<double>(r);
    const double walked = divisors / 2;
    if (static_cast<double>(width) <= std::min(walked, by_residue)) return scan();
    // The pair of a divisor t of s^2 in range with r | s + t, with
    // y_times_r = s + s^2/t: x = (s + t)/r and y = y_times_r/r, when y is
    // whole too.
    auto offer_divisor = [&](ll t, i128 y_times_r) {
        // Mostly below 2^63, where a 64-bit division does.
        const bool narrow = y_times_r <= INT64_MAX;
        if (narrow ? static_cast<ll>(y_times_r) % r != 0 : y_times_r % r != 0) return;
        const ll x = (s + t) / r;
        const ll y = static_cast<ll>(narrow ? static_cast<ll>(y_times_r) / r : y_times_r / r);
        if (fits(search, x, required) && fits(search, y, required)) offer({x, y});
    };
    if (by_residue < walked) {
        // t == -s (mod r) makes both whole, as s^2/t == -s then; the
        // divisions check it.
        return each_divisor_by_residue(search, f, halves, r, s, t_lo, t_hi, [&](ll t) {
            if ((s + t) % r == 0) offer_divisor(t, s + static_cast<i128>(s) * s / t);
        });
    }
    auto visit = [&](ll t1, ll t2) {
        const ll t = t1 * t2;
        if (t >= t_lo && (s + t) % r == 0) offer_divisor(t, s + static_cast<i128>(s / t1) * (s / t2));
    };
    Reach reach;
    fill_reach(f, reach);
    each_divisor_of_square(f, reach, 0, 1, 1, t_lo, t_hi, visit);
}

// The preferred pair, as pair_by_divisors, placing first each prime p of s
// with p^2 > bound: a term carries p at most once, so one of the two carries
// it, 1/(p*k) with k fixed mod p by the congruence, and the other is what it
// leaves; or both do.
void preferred_pair(Search& search, const Remainder& rem, ll required, Pair& best) {
    const ll bound = search.bound;
    ll large = 0;
    ll least = static_cast<ll>(std::sqrt(static_cast<double>(bound)));
    while (least * least <= bound) ++least;
    each_prime_of_remainder(search, rem, least, [&](ll p) {
        if (p > bound / p && required % p != 0 && mod_small(rem.den, p) == 0) large = p;
        return large == 0;
    });
    if (large == 0) return pair_by_divisors(search, rem, required, best);
    const ll p = large;
    // Both terms together carry p only once.
    const i128 cofactor = rem.den / p;
    if (mod_small(cofactor, p) == 0) return;

    // 1/(p*k) - r/s has no p in its denominator: k == (s/p) / r (mod p).
    const ll k = mod_small(cofactor, p) * inverse_mod(mod_small(rem.num, p), p) % p;
    const ll prev = prev_den(search);
    if (k <= bound / p) {
        const ll d = p * k;
        Remainder other;
        if (d > prev && fits(search, d, required) && rem.num * d > rem.den && subtract_unit(rem, d, other) && other.num == 1 &&
            other.den > prev && other.den <= bound) {
            const ll w = static_cast<ll>(other.den);
            if (w != d && fits(search, w, required)) {
                const Pair pair{std::min(d, w), std::max(d, w)};
                if (preferred(search, pair, best)) best = pair;
            }
        }
    }
    // Both carry p: nothing fits once the common multiple passes the bound.
    const ll both = required / gcd_positive(required, p) * p;
    if (both <= bound) preferred_pair(search, rem, both, best);
}

}  // namespace

void two_terms(Search& search, const Remainder& rem) {
    Pair best;
    if (search.split_on_primes) preferred_pair(search, rem, search.required, best);
    else pair_by_divisors(search, rem, search.required, best);
    if (best.x != 0) record(search, {best.x, best.y});
}

}  // namespace egyptian
