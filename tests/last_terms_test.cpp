#include "solver/last_terms.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "solver/carry.hpp"
#include "solver/number_theory.hpp"

namespace egyptian {
namespace {

// The pair a search of the last two terms chooses for r/s above prev, with
// every term at most bound: none, or {x, y}.
std::vector<ll> chosen_pair(ll r, ll s, ll prev, ll bound) {
    ll rest = 0;
    Search search = make_search(2, den_powers({r, s}, factor_up_to(s, MAX_D, rest)));
    set_bound(search, bound);
    if (prev > 0) search.path.push_back(prev);
    dfs(search, {r, s}, 0);
    std::vector<ll> pair(search.best.end() - std::min<std::ptrdiff_t>(2, std::ssize(search.best)), search.best.end());
    return pair;
}

// Every first term x tried: 1/x + 1/y = r/s with prev < x < y <= bound, the
// smallest y winning.
std::vector<ll> scanned_pair(ll r, ll s, ll prev, ll bound) {
    std::vector<ll> best;
    for (ll x = std::max(prev, s / r) + 1; static_cast<i128>(r) * x < 2 * static_cast<i128>(s); ++x) {
        const i128 t = static_cast<i128>(r) * x - s;
        if (t <= 0 || static_cast<i128>(s) * x % t != 0) continue;
        const auto y = static_cast<ll>(static_cast<i128>(s) * x / t);
        if (y > x && y <= bound && (best.empty() || y < best[1])) best = {x, y};
    }
    return best;
}

// Remainders whose denominators have many divisors, with numerators large
// and small and bounds tight and loose, so that the pair is found by every
// way there is of finding it: by scanning the first term, by walking the
// divisors of s^2, and by meeting them in the middle by residue mod r. A
// third are built from a known pair, so that most of those have one; of the
// others, those with a numerator of 1 or 2 have pairs, those with a larger
// one seldom.
TEST(LastTwoTerms, EveryWayOfFindingThePairChoosesWhatTheScanChooses) {
    const ll smooth[] = {75675600, 2 * 3 * 5 * 7 * 11 * 13 * 17 * 19, 1 << 20, 3 * 3 * 5 * 5 * 7 * 7 * 11 * 13,
                         720720, 4324320, 36756720};
    std::mt19937_64 random(20261220);
    auto below = [&](ll n) { return static_cast<ll>(random() % static_cast<unsigned long long>(n)); };
    int with_pair = 0;
    int cases = 0;
    for (const ll base : smooth) {
        for (int i = 0; i < 30; ++i) {
            ll r = 0;
            ll s = base;
            if (i % 3 == 0) {
                // 1/x + 1/y for x near a part of base.
                const ll x = base / (1 + below(60)) + 1 + below(40);
                const ll y = x + 1 + below(3 * x);
                const i128 num = x + y;
                const i128 den = static_cast<i128>(x) * y;
                const i128 g = gcd_positive(num, den);
                if (den / g > static_cast<i128>(1) << 46) continue;
                r = static_cast<ll>(num / g);
                s = static_cast<ll>(den / g);
            } else {
                r = i % 3 == 1 ? 3 + below(s / 200) : 1 + below(2);
                while (std::gcd(r, s) != 1) ++r;
            }
            ll rest = 0;
            factor_up_to(s, MAX_D, rest);
            // The scan below tries every first term.
            if (rest != 1 || s / r > 2'000'000) continue;
            const ll least_y = 2 * s / r + 1;
            const ll bound = std::min(MAX_D, i % 2 == 0 ? MAX_D : least_y + below(4 * least_y));
            const ll prev = i % 4 == 0 ? s / r / 2 : 0;
            const std::vector<ll> expected = scanned_pair(r, s, prev, bound);
            EXPECT_EQ(chosen_pair(r, s, prev, bound), expected) << r << "/" << s << " above " << prev << " under " << bound;
            with_pair += expected.empty() ? 0 : 1;
            ++cases;
        }
    }
    // The table is only worth its cases if many of them have a pair.
    EXPECT_GT(cases, 120);
    EXPECT_GT(with_pair, cases / 5);
}

}  // namespace
}  // namespace egyptian
