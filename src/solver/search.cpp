#include "solver/search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "solver/impossible.hpp"

namespace egyptian {

namespace {

// Relative margin for the floating-point bounds: far above their rounding
// error (under 1e-14 for sums of at most 101 terms), so a bound computed with
// it never excludes a denominator that exact arithmetic would admit.
constexpr double MARGIN = 1e-12;

// A two-term remainder scans the first term directly when it has at most this
// many values to try; beyond it, the divisors of den^2 may be fewer.
constexpr ll SCAN_LIMIT = 256;

ll prev_den(const Search& search) { return search.path.empty() ? 0 : search.path.back(); }

// Looking at the clock costs tens of nanoseconds; a step costs about as much,
// so it is looked at once per this many steps, starting with the first.
constexpr unsigned STEPS_PER_POLL = 4096;

// True once the caller has asked the search to end; polled, not exact.
bool should_stop(Search& search) {
    if (search.stopped) return true;
    if (search.control == nullptr || search.steps++ % STEPS_PER_POLL != 0) return false;
    const SearchControl& control = *search.control;
    search.stopped = (control.stop != nullptr && control.stop->load(std::memory_order_relaxed)) ||
                     std::chrono::steady_clock::now() >= control.deadline;
    return search.stopped;
}

}  // namespace

void set_bound(Search& search, ll bound) {
    search.bound = bound;
    i128 product = 1;
    double sum = 0.0;
    search.den_bound[0] = 1;
    search.min_sum[0] = 0.0;
    for (int k = 1; k <= LAST_LIMIT; ++k) {
        const ll term = bound - (k - 1);
        if (term < 1) {
            product = 0;
            sum = std::numeric_limits<double>::infinity();
        } else if (product != 0) {
            product = product >= DEN_CAP / term ? DEN_CAP : std::min(DEN_CAP, product * term);
            sum += 1.0 / static_cast<double>(term);
        }
        search.den_bound[k] = product;
        search.min_sum[k] = sum;
    }
}

namespace {

void record(Search& search, std::initializer_list<ll> tail) {
    search.best = search.path;
    search.best.insert(search.best.end(), tail);
    // Later solutions are searched in lexicographic order, so one with the same
    // largest denominator would lose the tie: only a smaller one is wanted.
    set_bound(search, search.best.back() - 1);
}

// 1/d + 1/(d+1) + ... + 1/(d+terms-1), in increasing order of denominator.
double harmonic_run(ll d, int terms) {
    double sum = 0.0;
    for (int i = 0; i < terms; ++i) sum += 1.0 / static_cast<double>(d + i);
    return sum;
}

// The largest d <= cap for which `terms` distinct unit fractions starting at
// 1/d can still reach num/den: never below the exact answer, so no admissible
// d is cut off.
ll harmonic_last(const Remainder& rem, int terms, ll cap) {
    const i128 m = terms;
    // terms/d >= the run from d, so d <= terms * den / num.
    ll high = static_cast<ll>(std::min<i128>(cap, m * rem.den / rem.num));
    // The run from d is at least terms / (d + (terms - 1)/2) (1/x is convex), so
    // every d <= (2 * terms * den - (terms - 1) * num) / (2 * num) qualifies.
    const i128 sure_num = 2 * m * rem.den - (m - 1) * rem.num;
    ll low = sure_num <= 0 ? 0 : static_cast<ll>(std::min<i128>(high, sure_num / (2 * rem.num)));
    const double target = static_cast<double>(rem.num) / static_cast<double>(rem.den) * (1.0 - MARGIN);
    auto reaches = [&](ll d) { return harmonic_run(d, terms) >= target; };
    if (high <= low || reaches(high)) return high;
    // low qualifies (or is 0, below every candidate), high does not.
    while (high - low > 1) {
        const ll mid = low + (high - low) / 2;
        (reaches(mid) ? low : high) = mid;
    }
    return low;
}

// The smallest d from which the other terms - 1 terms (distinct, above d and
// at most search.bound) can still complete num/den: they add at least
// min_sum[terms - 1], so 1/d <= num/den - min_sum[terms - 1]. Returns
// MAX_D + 1 when nothing can.
ll bound_first(const Search& search, const Remainder& rem, int terms) {
    if (terms == 2) {
        // Exact: 1/d <= r/s - 1/B  <=>  d * (r*B - s) >= s*B.
        const i128 excess = rem.num * search.bound - rem.den;
        if (excess <= 0) return MAX_D + 1;
        const i128 first = (rem.den * search.bound + excess - 1) / excess;
        return static_cast<ll>(std::min<i128>(first, MAX_D + 1));
    }
    const double value = static_cast<double>(rem.num) / static_cast<double>(rem.den);
    const double rest = search.min_sum[terms - 1];
    const double room = value - rest + MARGIN * (value + rest);
    if (!(room > 0.0)) return MAX_D + 1;
    const double first = std::ceil(1.0 / room * (1.0 - MARGIN));
    return first > static_cast<double>(MAX_D) ? MAX_D + 1 : static_cast<ll>(first);
}

// num/den - 1/d for 1/d < num/den, in lowest terms; false when the
// denominator would exceed DEN_CAP (out is then unset).
bool subtract_unit(const Remainder& rem, ll d, Remainder& out) {
    const i128 new_num = rem.num * d - rem.den;
    // gcd(new_num, den) = gcd(d, den) = g1 because gcd(num, den) = 1, and
    // likewise gcd(new_num, d) = g1; so gcd(new_num, den * d) divides g1^2, and
    // as g1^2 divides den * d it equals gcd(new_num, g1^2). It is a multiple
    // of g1, and g / g1 divides d.
    const ll g1 = static_cast<ll>(gcd_positive(rem.den % d, d));
    i128 g = g1;
    if (g1 > 1) {
        const i128 square = static_cast<i128>(g1) * g1;
        g = gcd_positive(new_num % square, square);
    }
    const i128 left = rem.den / g1;
    const i128 right = d / (g / g1);
    if (left > DEN_CAP / right) return false;
    out = {new_num / g, left * right};
    return true;
}

void one_term(Search& search, const Remainder& rem) {
    if (rem.num == 1 && rem.den > prev_den(search) && rem.den <= search.bound) record(search, {static_cast<ll>(rem.den)});
}

// A remainder denominator of at most den_bound[2] < 10^14 has at most 12
// distinct primes (2 * 3 * ... * 41 > 10^14).
struct Factored {
    std::array<PrimePower, 16> powers{};
    int count = 0;
};

// Factors the remainder denominator s over the primes that can occur in it:
// those of the start denominator and of the path's denominators (factored
// once per position and kept while that position is unchanged). False if s
// does not factor over them, which exact arithmetic rules out.
bool factor_remainder_den(Search& search, ll s, Factored& out) {
    ll rest = s;
    auto take = [&](ll p) {
        if (rest % p != 0) return true;
        int exp = 0;
        do {
            rest /= p;
            ++exp;
        } while (rest % p == 0);
        if (out.count == static_cast<int>(out.powers.size())) return false;
        out.powers[out.count++] = {p, exp};
        return true;
    };
    for (const ll p : search.start_primes)
        if (!take(p)) return false;
    for (std::size_t i = 0; i < search.path.size() && rest > 1; ++i) {
        if (search.path_primes_of[i] != search.path[i]) {
            search.path_primes[i] = distinct_primes(search.path[i]);
            search.path_primes_of[i] = search.path[i];
        }
        const DistinctPrimes& primes = search.path_primes[i];
        for (int j = 0; j < primes.count; ++j)
            if (!take(primes.primes[j])) return false;
    }
    return rest == 1;
}

// Every divisor t of s^2 with t_lo <= t <= t_hi, by prime exponents.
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

// The two last terms 1/x + 1/y = r/s with prev < x < y <= bound. The best pair
// for this branch is the one with the largest x (so the smallest y). With
// t = r*x - s it has t * (r*y - s) = s^2: t is a divisor of s^2 below s.
void two_terms(Search& search, const Remainder& rem) {
    const ll x_lo = std::max(prev_den(search) + 1, bound_first(search, rem, 2));
    const ll x_hi = static_cast<ll>(std::min<i128>((2 * rem.den - 1) / rem.num, search.bound - 1));
    if (x_lo > x_hi) return;
    // s <= den_bound[2] < bound^2 <= 10^14, so s * x < 2^87 and s^2 < 2^94.
    const ll r = static_cast<ll>(rem.num);
    const ll s = static_cast<ll>(rem.den);
    auto scan = [&] {
        for (ll x = x_hi; x >= x_lo; --x) {
            const ll t = r * x - s;
            const i128 sx = static_cast<i128>(s) * x;
            if (sx % t == 0) {
                record(search, {x, static_cast<ll>(sx / t)});
                return;
            }
        }
    };
    const ll width = x_hi - x_lo + 1;
    Factored f;
    if (width <= SCAN_LIMIT || !factor_remainder_den(search, s, f)) return scan();
    ll divisors = 1;
    for (int i = 0; i < f.count && divisors <= 2 * width; ++i) divisors *= 2 * f.powers[i].exp + 1;
    // Only the divisors below s can be t, about half of them.
    if (divisors / 2 >= width) return scan();

    const ll t_lo = r * x_lo - s;
    const ll t_hi = r * x_hi - s;
    const i128 square = static_cast<i128>(s) * s;
    ll best_t = 0;
    auto visit = [&](ll t) {
        // x = (s + t)/r and y = (s + s^2/t)/r must both be whole.
        if (t < t_lo || t <= best_t || (s + t) % r != 0) return;
        if ((s + square / t) % r != 0) return;
        best_t = t;
    };
    each_divisor_of_square(f, 0, 1, t_hi, visit);
    if (best_t != 0) record(search, {(s + best_t) / r, static_cast<ll>((s + square / best_t) / r)});
}

}  // namespace

Search make_search(int limit, std::vector<ll> start_primes) {
    Search search;
    search.limit = limit;
    search.path.reserve(limit);
    search.best.reserve(limit);
    search.start_primes = std::move(start_primes);
    search.path_primes.assign(limit, DistinctPrimes{});
    search.path_primes_of.assign(limit, 0);
    set_bound(search, MAX_D);
    return search;
}

Candidates get_successors(const Search& search, const Remainder& rem, int depth) {
    const int rem_steps = search.limit - depth;
    const ll last_d = prev_den(search) + 1;
    // Each of the rem_steps terms is below num/den, so 1/d < num/den.
    const ll min_d = static_cast<ll>(std::min<i128>(rem.den / rem.num, MAX_D)) + 1;
    const ll first = std::max({last_d, min_d, bound_first(search, rem, rem_steps)});
    // The largest of the terms, at least d + rem_steps - 1, is at most the bound.
    const ll cap = search.bound - (rem_steps - 1);
    if (first > cap) return {first, first - 1};
    return {first, harmonic_last(rem, rem_steps, cap)};
}

void dfs(Search& search, const Remainder& rem, int depth) {
    if (should_stop(search)) return;
    const int rem_steps = search.limit - depth;
    // The terms still to come cancel the remainder's denominator, so it divides
    // the lcm of rem_steps numbers <= bound.
    if (rem.den > search.den_bound[rem_steps]) return;
    if (rem_steps == 1) return one_term(search, rem);
    if (rem_steps == 2) return two_terms(search, rem);

    Candidates next = get_successors(search, rem, depth);
    for (ll d = next.first; d <= next.last; ++d) {
        Remainder child;
        if (!subtract_unit(rem, d, child)) {
            // Too wide to carry. Unless the bound already rules it out, some
            // solution through it could have been missed.
            if (search.den_bound[rem_steps - 1] >= DEN_CAP) search.unsure_from = std::min(search.unsure_from, d + rem_steps - 1);
            continue;
        }
        const ll bound_before = search.bound;
        search.path.push_back(d);
        dfs(search, child, depth + 1);
        search.path.pop_back();
        if (search.stopped) return;
        if (search.bound != bound_before) {
            // A better solution tightens both ends of the range.
            next = get_successors(search, rem, depth);
            d = std::max(d, next.first - 1);
        }
    }
}

SearchResult search_best(ll a, ll b, const SearchControl& control) {
    const SearchResult none{Outcome::no_solution, State{}};
    const auto [num, den] = reduce(a, b);
    // A zero, negative or undefined value has no sum of positive unit
    // fractions. A denominator of 2^63 (from -2^63) is a prime power above MAX_D.
    if (num <= 0 || den <= 0 || den > INT64_MAX) return none;

    ll rest = 0;
    const std::vector<PrimePower> factors = factor_up_to(static_cast<ll>(den), MAX_D, rest);
    if (proves_no_representation(num, static_cast<ll>(den), factors, rest)) return none;
    std::vector<ll> start_primes;
    for (const auto& power : factors) start_primes.push_back(power.prime);

    for (int limit = FIRST_LIMIT; limit <= LAST_LIMIT; ++limit) {
        if (control.limit != nullptr) control.limit->store(limit, std::memory_order_relaxed);
        Search search = make_search(limit, start_primes);
        search.control = &control;
        dfs(search, {num, den}, 0);
        if (search.stopped) return {Outcome::stopped, State{}};
        if (!search.best.empty()) {
            if (search.best.back() >= search.unsure_from) return {Outcome::out_of_range, State{}};
            return {Outcome::found, State{0, 1, search.best}};
        }
        // A skipped branch could have held a solution with this many terms.
        if (search.unsure_from != INT64_MAX) return {Outcome::out_of_range, State{}};
    }
    return none;
}

State find_best_egyptian(ll a, ll b) {
    SearchResult result = search_best(a, b);
    switch (result.outcome) {
        case Outcome::found:
            return std::move(result.best);
        case Outcome::no_solution:
            std::fputs("No solution found within limit.\n", stdout);
            std::fflush(stdout);
            std::exit(1);
        case Outcome::out_of_range:
            std::fputs("Search exceeded the exact arithmetic range; no answer can be given.\n", stdout);
            std::fflush(stdout);
            std::exit(3);
        case Outcome::stopped:
            break;  // nothing here asks the search to stop
    }
    std::abort();
}

}  // namespace egyptian
