#include "solver/last_terms.hpp"

#include <algorithm>
#include <array>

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
bool factor_remainder_den(Search& search, ll s, Factored& out) {
    ll rest = s;
    each_prime_in_play(search, 2, [&](ll p) {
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

// Every divisor t of s^2 with t <= t_hi, by prime exponents.
template <typename Visit>
void each_divisor_of_square(const Factored& f, int index, ll t, ll t_hi, Visit& visit) {
    if (index == f.count) {
        visit(t);
        return;
    }
    const ll p = f.powers[index].prime;
    for (int e = 0; e <= 2 * f.powers[index].exp; ++e) {
        each_divisor_of_square(f, index + 1, t, t_hi, visit);
        if (t > t_hi / p) break;
        t *= p;
    }
}

}  // namespace

void one_term(Search& search, const Remainder& rem) {
    if (rem.num != 1 || rem.den <= prev_den(search) || rem.den > search.bound) return;
    const ll d = static_cast<ll>(rem.den);
    if (admissible(search, d)) record(search, {d});
}

// With t = r*x - s the pair has t * (r*y - s) = s^2: t is a divisor of s^2
// below s, and y falls as x rises.
void two_terms(Search& search, const Remainder& rem) {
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

    auto partner = [&](ll x) -> ll {
        const ll t = r * x - s;
        const i128 sx = static_cast<i128>(s) * x;
        if (sx % t != 0) return 0;
        const ll y = static_cast<ll>(sx / t);
        return admissible(search, x) && admissible(search, y) ? y : 0;
    };
    // Only multiples of `required` can be x.
    const ll step = search.required;
    auto scan = [&] {
        for (ll x = (x_tie + step - 1) / step * step; x <= x_hi; x += step)
            if (const ll y = partner(x)) return record(search, {x, y});
        for (ll x = std::min(x_tie - 1, x_hi) / step * step; x >= x_lo; x -= step)
            if (const ll y = partner(x)) return record(search, {x, y});
    };
    const ll width = (x_hi - x_lo) / step + 1;
    Factored f;
    if (width <= SCAN_LIMIT || !factor_remainder_den(search, s, f)) return scan();
    ll divisors = 1;
    for (int i = 0; i < f.count && divisors <= 2 * width; ++i) divisors *= 2 * f.powers[i].exp + 1;
    // Only the divisors below s can be t, about half of them.
    if (divisors / 2 >= width) return scan();

    const ll t_lo = r * x_lo - s;
    const ll t_hi = r * x_hi - s;
    const i128 square = static_cast<i128>(s) * s;
    ll tie_x = 0, top_x = 0;
    auto visit = [&](ll t) {
        // x = (s + t)/r and y = (s + s^2/t)/r must both be whole.
        if (t < t_lo || (s + t) % r != 0) return;
        const i128 y_times_r = s + square / t;
        if (y_times_r % r != 0) return;
        const ll x = (s + t) / r;
        if (!admissible(search, x) || !admissible(search, static_cast<ll>(y_times_r / r))) return;
        if (x >= x_tie) {
            if (tie_x == 0 || x < tie_x) tie_x = x;
        } else if (x > top_x) {
            top_x = x;
        }
    };
    each_divisor_of_square(f, 0, 1, t_hi, visit);
    const ll x = tie_x != 0 ? tie_x : top_x;
    if (x != 0) record(search, {x, static_cast<ll>(static_cast<i128>(s) * x / (r * x - s))});
}

}  // namespace egyptian
