// The rules of carrying the denominator (carry.hpp) only skip what holds no
// solution: every prefix of a real solution passes them, and the search with
// them chooses what the search without them chooses.

#include "solver/carry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plain/plain_search.hpp"
#include "same_choice.hpp"

namespace egyptian {
namespace {

using Dens = std::vector<ll>;
using Clock = std::chrono::steady_clock;

i128 euclid(i128 x, i128 y) { return y == 0 ? x : euclid(y, x % y); }

// The primes of b and of the terms, by trial division: every prime of a
// remainder's denominator is one of them.
std::vector<ll> primes_of(ll b, const Dens& dens) {
    std::vector<ll> primes;
    auto add = [&](ll n) {
        for (ll p = 2; p * p <= n; ++p) {
            if (n % p != 0) continue;
            primes.push_back(p);
            while (n % p == 0) n /= p;
        }
        if (n > 1) primes.push_back(n);
    };
    add(b);
    for (const ll d : dens) add(d);
    std::sort(primes.begin(), primes.end());
    primes.erase(std::unique(primes.begin(), primes.end()), primes.end());
    return primes;
}

// The prime powers of the denominator of num/den (in lowest terms), whose
// primes are all among `primes`, each with the k (mod p) for which
// 1/(power k) alone matches num/den mod p: found by trying every k.
std::vector<DenPower> factor(i128 num, i128 den, const std::vector<ll>& primes) {
    std::vector<DenPower> out;
    i128 n = den;
    for (const ll p : primes) {
        if (n % p != 0) continue;
        DenPower f{p, 0, 1};
        while (n % p == 0) {
            n /= p;
            ++f.exp;
            f.power *= p;
        }
        // num/den = (num / rest) / power: 1/k must be num / rest mod p.
        const i128 rest = den / f.power % p;
        for (ll k = 1; k < p && f.lone == 0; ++k)
            if (num % p * k % p == rest) f.lone = k;
        out.push_back(f);
    }
    EXPECT_EQ(n, 1) << "a prime of neither b nor the terms is left";
    return out;
}

// How many caps narrow_caps has lowered in the checks below, so that a test
// can tell that the narrowing was exercised.
long long narrowings = 0;

long long held_narrowings = 0;

// The terms dens[k..] (increasing) add up to num/den above prev, within
// `caps`: their holders' floors lie below them, and the caps narrowed with
// those floors still hold them and pass the test of the prime powers.
void expect_held_floors_keep(const Dens& dens, std::size_t k, ll prev, i128 num, i128 den, const TermCaps& caps,
                             const std::vector<DenPower>& factors) {
    const int terms = caps.terms;
    std::vector<ll> least;
    ASSERT_TRUE(least_holders(factors, prev, caps.cap[terms], least)) << "after " << k << " terms";
    HeldFloors floors;
    held_floors(factors, least, caps.cap[terms], terms, 0, floors);
    for (int i = 1; i <= floors.count; ++i)
        EXPECT_GE(dens[dens.size() - static_cast<std::size_t>(i)], floors.from_end[static_cast<std::size_t>(i)])
            << "after " << k << " terms, term " << i << " from the end";
    TermCaps plain = caps, held = caps;
    const double value = static_cast<double>(num) / static_cast<double>(den);
    ASSERT_TRUE(narrow_caps(prev, value, den, plain)) << "after " << k << " terms";
    ASSERT_TRUE(narrow_caps(prev, value, den, floors, held)) << "after " << k << " terms";
    for (int j = 1; j <= terms; ++j) {
        EXPECT_LE(dens[k + static_cast<std::size_t>(j) - 1], held.cap[j]) << "after " << k << " terms, term " << j;
        held_narrowings += held.cap[j] < plain.cap[j] ? 1 : 0;
    }
    // What the caps carry is counted up to DEN_CAP, the widest the search
    // narrows.
    EXPECT_TRUE(den > DEN_CAP || den <= held.carry[1]) << "after " << k << " terms";
    EXPECT_TRUE(prime_powers_fit(held, factors, least)) << "after " << k << " terms";
}

// Checks every proper prefix of the solution `dens` of a/b (increasing)
// against the rules: the caps hold each later term, and the denominator left
// fits them. The bound is the solution's own largest term, the tightest any
// search that finds it can have used, unless one is given.
void expect_prefixes_pass(ll a, ll b, const Dens& dens, ll bound = 0) {
    if (bound == 0) bound = dens.back();
    const std::vector<ll> primes = primes_of(b, dens);
    i128 num = a, den = b;
    const i128 g = euclid(num, den);
    num /= g;
    den /= g;
    for (std::size_t k = 0; k + 1 < dens.size(); ++k) {
        const int terms = static_cast<int>(dens.size() - k);
        const ll prev = k == 0 ? 0 : dens[k - 1];
        TermCaps caps;
        const double value = static_cast<double>(num) / static_cast<double>(den);
        ASSERT_TRUE(term_caps(bound, prev, value, terms, caps)) << fraction(a, b) << " after " << k << " terms";
        // The caps narrowed by what the terms carry must hold them too.
        TermCaps narrowed = caps;
        EXPECT_TRUE(narrow_caps(prev, value, den, narrowed)) << fraction(a, b) << " after " << k << " terms";
        for (int j = 1; j <= terms; ++j) {
            const ll term = dens[k + static_cast<std::size_t>(j) - 1];
            EXPECT_LE(term, caps.cap[j]) << fraction(a, b) << " after " << k << " terms, term " << j;
            EXPECT_LE(term, narrowed.cap[j]) << fraction(a, b) << " after " << k << " terms, term " << j << ", narrowed";
            narrowings += narrowed.cap[j] < caps.cap[j] ? 1 : 0;
        }
        EXPECT_TRUE(can_carry(caps, prev, den, factor(num, den, primes))) << fraction(a, b) << " after " << k << " terms";
        EXPECT_TRUE(can_carry(narrowed, prev, den, factor(num, den, primes))) << fraction(a, b) << " after " << k << " terms";
        expect_held_floors_keep(dens, k, prev, num, den, caps, factor(num, den, primes));
        // The next remainder.
        const ll d = dens[k];
        num = num * d - den;
        den *= d;
        const i128 h = euclid(num, den);
        num /= h;
        den /= h;
    }
    EXPECT_EQ(num, 1) << fraction(a, b);
    EXPECT_EQ(den, dens.back()) << fraction(a, b);
}

TEST(CarryRules, EverySolutionOfTheFirstLimitPassesThemAtEveryPrefix) {
    // Every solution the plain search records, not only the chosen one: the
    // rules must let each of them through.
    std::size_t checked = 0;
    for (ll b = 2; b <= 50; ++b)
        for (ll a = 1; a < b; ++a) {
            if (euclid(a, b) != 1) continue;
            for (const plain::State& s : plain::solutions_at_first_limit(a, b)) {
                expect_prefixes_pass(a, b, s.dens);
                ++checked;
            }
        }
    EXPECT_GT(checked, 3000u);
}

// Chosen representations of many terms, where most of the tree is cut by
// these rules.
const std::pair<ll, ll> many_terms[] = {{3, 1}, {7, 2}, {11, 3}, {15, 4}, {17, 5}, {18, 5}, {19, 5}, {23, 6}, {27, 7}, {31, 8}, {4, 1}};

TEST(CarryRules, ManyTermAnswersPassThemAtEveryPrefix) {
    const long long narrowed_before = narrowings;
    for (const auto& [a, b] : many_terms) {
        const SearchResult result = search_best(a, b);
        ASSERT_EQ(result.outcome, Outcome::found) << fraction(a, b);
        expect_prefixes_pass(a, b, result.best.dens);
    }
    // 9/2 in 55 terms (the answer, found by a search restricted to
    // denominators up to 125280), also under the widest bound: its last
    // terms carry a denominator of 2^60 and more, the case the narrowing is
    // for.
    Dens nine_halves;
    for (ll d = 1; d <= 40; ++d) nine_halves.push_back(d);
    for (const ll d : {42, 44, 45, 46, 48, 50, 51, 52, 54, 57, 66, 25916, 60996, 99900, 125280}) nine_halves.push_back(d);
    const long long held_before = held_narrowings;
    expect_prefixes_pass(9, 2, nine_halves);
    expect_prefixes_pass(9, 2, nine_halves, MAX_D);
    EXPECT_GT(narrowings - narrowed_before, 10);
    // Under its own largest denominator the holders of 9/2's prime powers
    // hold its last terms higher than the product alone does.
    EXPECT_GT(held_narrowings - held_before, 0);
}

// Searches a/b without the rules, then with them, and expects the same
// outcome and list. False when the search without them ran out of time.
bool same_without_rules(ll a, ll b, Clock::duration time) {
    SearchControl plain;
    plain.carry_rules = false;
    return same_choice(a, b, plain, {}, time);
}

TEST(CarryRules, ChooseWhatTheSearchWithoutThemChooses) {
    for (const auto& [a, b] : many_terms) EXPECT_TRUE(same_without_rules(a, b, std::chrono::seconds(60))) << fraction(a, b);
    // Seeded random fractions, from 3 to 8 terms; mt19937_64's sequence is
    // fixed by the standard, and plain modulo keeps the draws the same on
    // every platform.
    std::mt19937_64 draws(4);
    int compared = 0, count = 0;
    for (ll low = 100; low <= 1'000'000; low *= 10)
        for (int i = 0; i < 12; ++i) {
            const ll b = low + static_cast<ll>(draws() % static_cast<std::uint64_t>(9 * low));
            const ll a = 1 + static_cast<ll>(draws() % static_cast<std::uint64_t>(b - 1));
            if (euclid(a, b) != 1) continue;
            ++count;
            compared += same_without_rules(a, b, std::chrono::seconds(5)) ? 1 : 0;
        }
    EXPECT_GE(compared * 4, count * 3) << compared << " of " << count << " compared";
}

// The best three terms for num/den, each a multiple of `required`, searched
// on one thread without splits, with or without the rules.
Dens best_multiples(i128 num, i128 den, ll required, bool rules) {
    ll rest = 0;
    Search search = make_search(3, den_powers({num, den}, factor_up_to(static_cast<ll>(den), MAX_D, rest)));
    search.split_on_primes = false;
    search.carry_rules = rules;
    search.required = required;
    dfs(search, {num, den}, 0);
    return search.best;
}

// Where every term must be a multiple of q, as in a split's branch that
// keeps the prime power's multiples alone, a wide range of next terms is
// still listed from the denominator's prime powers, and the list is read
// for the multiples. Three multiples of q whose cofactors are coprime leave
// a denominator far wider than the two later terms can carry after most
// first terms, over a range of more than ten thousand of them.
TEST(CarryRules, ListedNextTermsKeepTheMultiplesThatASplitAsksFor) {
    struct Case {
        ll q;
        Dens cofactors;
    };
    // 118,973 has 84 multiples up to the bound: those alone are stepped
    // through, not the millions of terms between them.
    const Case cases[] = {{7, {1500, 140001, 1400003}}, {11, {900, 90001, 900007}}, {118973, {2, 15, 77}}};
    for (const Case& c : cases) {
        i128 num = 0, den = 1;
        for (const ll k : c.cofactors) {
            num = num * (c.q * k) + den;
            den *= c.q * k;
            const i128 g = euclid(num, den);
            num /= g;
            den /= g;
        }
        SCOPED_TRACE("multiples of " + std::to_string(c.q));
        const Dens plain = best_multiples(num, den, c.q, false);
        ASSERT_EQ(plain.size(), 3u);
        for (const ll d : plain) EXPECT_EQ(d % c.q, 0) << d;
        EXPECT_EQ(best_multiples(num, den, c.q, true), plain);
    }
}

// Narrowed caps still hold every set of terms that adds up to the value
// and carries the denominator: seeded random sets of three to six terms,
// a few small and the rest large, which is where the narrowing bites.
TEST(CarryRules, NarrowedCapsHoldEveryTermsThatAddUp) {
    std::mt19937_64 draws(12);
    auto draw = [&](ll low, ll high) { return low + static_cast<ll>(draws() % static_cast<std::uint64_t>(high - low + 1)); };
    long long lowered = 0;
    for (int round = 0; round < 20000; ++round) {
        const int terms = static_cast<int>(draw(3, 6));
        const int small = static_cast<int>(draw(1, terms - 1));
        const ll bound = draw(1000, 10'000'000);
        Dens dens;
        while (static_cast<int>(dens.size()) < terms) {
            const ll d = static_cast<int>(dens.size()) < small ? draw(2, 300) : draw(bound / 4, bound);
            if (std::find(dens.begin(), dens.end(), d) == dens.end()) dens.push_back(d);
        }
        std::sort(dens.begin(), dens.end());
        i128 num = 0, den = 1;
        for (const ll d : dens) {
            num = num * d + den;
            den *= d;
            const i128 g = euclid(num, den);
            num /= g;
            den /= g;
        }
        const ll prev = draw(1, dens[0]) - 1;
        const double value = static_cast<double>(num) / static_cast<double>(den);
        TermCaps caps;
        ASSERT_TRUE(term_caps(bound, prev, value, terms, caps));
        TermCaps narrowed = caps;
        ASSERT_TRUE(narrow_caps(prev, value, den, narrowed)) << "round " << round;
        for (int j = 1; j <= terms; ++j) {
            EXPECT_LE(dens[static_cast<std::size_t>(j - 1)], narrowed.cap[j]) << "round " << round << ", term " << j;
            lowered += narrowed.cap[j] < caps.cap[j] ? 1 : 0;
        }
        // The large terms bring large primes, whose holders are the terms themselves.
        SCOPED_TRACE(testing::Message() << "round " << round);
        expect_held_floors_keep(dens, 0, prev, num, den, caps, factor(num, den, primes_of(1, dens)));
    }
    EXPECT_GT(lowered, 1000);
    EXPECT_GT(held_narrowings, 0);
}

// most_carried is the largest product of increasing terms, the i-th from
// least + i - 1 to its cap, with a given sum: every such set is within it,
// and the sets at its vertex, the first terms at their floors, one anywhere
// and the rest at their caps, reach it.
TEST(CarryRules, MostCarriedIsTheLargestProductOfTermsThatAddUp) {
    auto product_of = [](const Dens& terms) {
        i128 product = 1;
        for (const ll e : terms) product = times_at_most(product, e, DEN_CAP);
        return product;
    };
    auto sum_of = [](const Dens& terms) {
        double sum = 0.0;
        for (const ll e : terms) sum += 1.0 / static_cast<double>(e);
        return sum;
    };
    auto caps_of = [](const Dens& caps) {
        TermCaps out;
        out.terms = static_cast<int>(caps.size());
        for (std::size_t i = 0; i < caps.size(); ++i) out.cap[i + 1] = caps[i];
        return out;
    };
    // Every set of up to four terms under a few sets of caps.
    const std::vector<std::pair<ll, Dens>> small = {{1, {9}},
                                                    {1, {5, 9}},
                                                    {2, {4, 7, 12}},
                                                    {2, {12, 13, 14, 15}},
                                                    {40, {44, 47, 52, 60}},
                                                    {999, {1001, 1003, 1004, 1010}}};
    for (const auto& [least, caps] : small) {
        const TermCaps within = caps_of(caps);
        const auto n = caps.size();
        Dens terms(n);
        std::function<void(std::size_t)> each = [&](std::size_t i) {
            if (i == n) {
                EXPECT_LE(product_of(terms), most_carried(least, within, sum_of(terms)))
                    << n << " terms from " << terms[0] << " above " << least << ", the last under " << caps.back();
                return;
            }
            for (ll e = i == 0 ? least : terms[i - 1] + 1; e <= caps[i]; ++e) {
                terms[i] = e;
                each(i + 1);
            }
        };
        each(0);
    }
    // Seeded vertices across the search's ranges, and sets a step inside them.
    std::mt19937_64 draws(21);
    auto draw = [&](ll low, ll high) { return low + static_cast<ll>(draws() % static_cast<std::uint64_t>(high - low + 1)); };
    for (int round = 0; round < 20000; ++round) {
        const int n = static_cast<int>(draw(1, 12));
        const ll least = draw(1, 20000);
        // Increasing caps, each above the floor of its place.
        Dens caps(static_cast<std::size_t>(n));
        ll cap = least + draw(1, 1000 * least);
        for (auto& c : caps) c = cap += 1 + draw(0, 3 * cap);
        const TermCaps within = caps_of(caps);
        const int at_floor = static_cast<int>(draw(0, n - 1));
        Dens vertex(caps);
        for (int i = 0; i < at_floor; ++i) vertex[static_cast<std::size_t>(i)] = least + i;
        vertex[static_cast<std::size_t>(at_floor)] = draw(least + at_floor, caps[static_cast<std::size_t>(at_floor)]);
        const i128 most = most_carried(least, within, sum_of(vertex));
        const i128 reached = product_of(vertex);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << n << " terms above " << least << ", the last under "
                                        << caps.back());
        EXPECT_LE(reached, most);
        // Its margins, in favour of a larger product, are a relative 1e-12 of
        // the value, which is larger against a free term near a large cap.
        if (reached < DEN_CAP) {
            EXPECT_LE(to_double(most), to_double(reached) * (1.0 + 1e-3) + 2.0);
        }
        // A term at its floor moved up and one at its cap moved down, where
        // they stay in order: the sum is another, and so is its largest
        // product, which still holds them.
        Dens inside = vertex;
        if (at_floor > 0 && inside[0] + 1 < inside[1]) ++inside[0];
        if (at_floor < n - 1 && inside[static_cast<std::size_t>(n - 1)] - 1 > inside[static_cast<std::size_t>(n - 2)])
            --inside[static_cast<std::size_t>(n - 1)];
        EXPECT_LE(product_of(inside), most_carried(least, within, sum_of(inside)));
    }
}

// Whether `terms` distinct denominators in (prev, bound] add up to num/den
// (in lowest terms), by trying them all.
bool adds_up(i128 num, i128 den, ll prev, ll bound, int terms) {
    if (terms == 1) return num == 1 && den > prev && den <= bound;
    // 1/e < num/den (the later terms add something), and terms/e >= num/den.
    const ll first = std::max<ll>(prev, static_cast<ll>(den / num)) + 1;
    const ll last = std::min<ll>(bound, static_cast<ll>(terms * den / num));
    for (ll e = first; e <= last; ++e) {
        i128 rest_num = num * e - den, rest_den = den * e;
        if (rest_num <= 0) continue;
        const i128 g = euclid(rest_num, rest_den);
        if (adds_up(rest_num / g, rest_den / g, e, bound, terms - 1)) return true;
    }
    return false;
}

// A prime power of the denominator that only one term holds is held by
// power * k with k = DenPower::lone mod p. Remainders drawn as sums of three
// or four small terms, half of them shifted by 1/x - 1/y to leave most
// without terms that add up: every one that has them passes, and the rule
// rules out some that the plain positions let through.
TEST(CarryRules, PrimePowersHeldByOneTermOnlyAsTheirLoneCofactorsAllow) {
    std::mt19937_64 draws(13);
    auto draw = [&](ll low, ll high) { return low + static_cast<ll>(draws() % static_cast<std::uint64_t>(high - low + 1)); };
    int solvable = 0, cut = 0;
    for (int round = 0; round < 3000; ++round) {
        const int terms = static_cast<int>(draw(3, 4));
        const ll bound = draw(40, terms == 3 ? 400 : 120);
        const ll prev = draw(0, 12);
        Dens dens;
        while (static_cast<int>(dens.size()) < terms) {
            const ll d = draw(prev + 1, bound);
            if (std::find(dens.begin(), dens.end(), d) == dens.end()) dens.push_back(d);
        }
        i128 num = 0, den = 1;
        auto add = [&](i128 n, ll d) {
            num = num * d + n * den;
            den *= d;
            const i128 g = euclid(num < 0 ? -num : num, den);
            num /= g;
            den /= g;
        };
        for (const ll d : dens) add(1, d);
        if (round % 2 == 1) {
            add(1, draw(prev + 1, bound));
            add(-1, draw(prev + 1, bound));
        }
        if (num <= 0) continue;
        const double value = static_cast<double>(num) / static_cast<double>(den);
        TermCaps caps;
        if (!term_caps(bound, prev, value, terms, caps)) continue;
        // den divides the product of at most six terms up to 400, below 2^63.
        std::vector<DenPower> factors = factor(num, den, primes_of(static_cast<ll>(den), {}));
        const bool fits = prime_powers_fit(caps, prev, factors);
        for (DenPower& f : factors) f.lone = 0;
        const bool fits_plain = prime_powers_fit(caps, prev, factors);
        const bool has_terms = adds_up(num, den, prev, bound, terms);
        if (has_terms) {
            ++solvable;
            EXPECT_TRUE(fits) << "round " << round;
        }
        EXPECT_TRUE(fits_plain || !fits) << "round " << round << ": the rule only rules out";
        cut += fits_plain && !fits ? 1 : 0;
    }
    EXPECT_GT(solvable, 1000);
    EXPECT_GT(cut, 50);
}

// Caps as given, with what they carry.
TermCaps given_caps(const Dens& caps_in) {
    TermCaps caps;
    caps.terms = static_cast<int>(caps_in.size());
    caps.carry[static_cast<std::size_t>(caps.terms) + 1] = 1;
    for (int j = caps.terms; j >= 1; --j) {
        caps.cap[static_cast<std::size_t>(j)] = caps_in[static_cast<std::size_t>(j - 1)];
        caps.carry[static_cast<std::size_t>(j)] = caps.carry[static_cast<std::size_t>(j) + 1] * caps.cap[static_cast<std::size_t>(j)];
    }
    return caps;
}

// Where the terms that hold a prime power exactly must cancel it, and where
// the later terms have no room for the prime powers they must hold.
TEST(CarryRules, PrimePowersFitOnlyWhereTheirTermsCanCancelThemAndHaveRoom) {
    struct Case {
        const char* why;
        ll prev;
        std::vector<DenPower> factors;
        Dens caps;
        bool fits;
    };
    // 9/580 = 1/20 - 1/29 above 55: the terms holding 29 are 29 k with the
    // 1/k adding up to 9/20 = -1 (mod 29) (or two multiples of 29^2, beyond
    // these caps). 58, 87 and 116 (k = 2, 3, 4) make no such set, so a term
    // is at least 145: 1/116 + 1/145 = 9/580.
    const DenPower twenty_nine{29, 1, 29, 28};
    const Case cases[] = {
        {"no set of k up to 4 cancels 29", 55, {twenty_nine}, {136, 140}, false},
        {"4 and 5 cancel 29", 55, {twenty_nine}, {136, 145}, true},
        // Two terms up to 70 cannot hold 7, 11 and 13: two of them need 77.
        // The product (1001 against 4200) and the count of those above the
        // root of 70 (two) let it through.
        {"three prime powers, two terms up to 70", 0, {{7, 1, 7}, {11, 1, 11}, {13, 1, 13}}, {60, 70}, false},
        {"three prime powers, 77 holds two", 0, {{7, 1, 7}, {11, 1, 11}, {13, 1, 13}}, {60, 77}, true},
        // With 2 beside them the count of the smallest that fit each cap
        // (2 and 7, twice) is four, and the product (2002 against 4200)
        // passes too; but 7, 11 and 13 alone still need a term each.
        {"a small power makes room by count only", 0, {{2, 1, 2}, {7, 1, 7}, {11, 1, 11}, {13, 1, 13}}, {60, 70}, false},
        {"a small power, 26 and 77 hold them", 0, {{2, 1, 2}, {7, 1, 7}, {11, 1, 11}, {13, 1, 13}}, {60, 77}, true},
        // The same with primes so close that the products of the largest two
        // (11,021) and of the smallest two (10,403) are near: one more
        // than the second cap would hold two of the three.
        {"close primes, no two within a cap", 0, {{2, 1, 2}, {101, 1, 101}, {103, 1, 103}, {107, 1, 107}}, {10300, 10402}, false},
        {"close primes, 10,403 holds two", 0, {{2, 1, 2}, {101, 1, 101}, {103, 1, 103}, {107, 1, 107}}, {10300, 10403}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(prime_powers_fit(given_caps(c.caps), c.prev, c.factors), c.fits) << c.why;
    // The first two as a remainder: 9/580 has 116 + 145, and nothing below.
    EXPECT_TRUE(adds_up(9, 580, 55, 145, 2));
    EXPECT_FALSE(adds_up(9, 580, 55, 144, 2));
    EXPECT_FALSE(adds_up(9, 580, 55, 144, 3));
}

// The floors that the holders of the prime powers set on the last terms.
TEST(CarryRules, HoldersOfThePrimePowersHoldTheLastTermsUp) {
    struct Case {
        const char* why;
        ll prev, top;
        int terms;
        std::vector<DenPower> factors;
        Dens from_end;  // the floors, last term first
    };
    const DenPower twenty_nine{29, 1, 29, 28};
    const Case cases[] = {
        // As in 9/580 above 55: the holders of 29 reach 145.
        {"a set of holders reaches 145", 55, 200, 3, {twenty_nine}, {145}},
        // 11 and 13 are above the root of 100: two terms, the larger at
        // least 13 and the other at least 11, so the last at least 12 more.
        {"two prime powers above the root", 0, 100, 3, {{11, 1, 11}, {13, 1, 13}}, {13, 11}},
        // Under 1000, one term can hold both 11 and 13 (143).
        {"two that one term can hold", 0, 1000, 3, {{11, 1, 11}, {13, 1, 13}}, {13}},
        // Up to 30 each of 7, 11 and 13 needs a term of its own, at least
        // its first multiple above 12: 14, 22 and 13.
        {"three above the root, above prev", 12, 30, 3, {{7, 1, 7}, {11, 1, 11}, {13, 1, 13}}, {22, 14, 13}},
        // Up to 1000 a term holds two of the primes from 11 to 31 at most
        // (11 * 13 * 17 > 1000): 23, 29 and 31 need two terms, at least 23
        // each; with 19 and 17, their product needs 1000^3, three terms at
        // least 17; all seven need four terms, though their product is
        // within 1000^3.
        {"powers that share terms", 0, 1000, 5, {{11, 1, 11}, {13, 1, 13}, {17, 1, 17}, {19, 1, 19}, {23, 1, 23},
                                                  {29, 1, 29}, {31, 1, 31}}, {31, 23, 17, 11}},
    };
    for (const Case& c : cases) {
        std::vector<ll> least;
        ASSERT_TRUE(least_holders(c.factors, c.prev, c.top, least)) << c.why;
        HeldFloors floors;
        held_floors(c.factors, least, c.top, c.terms, 0, floors);
        Dens got;
        for (int k = 1; k <= floors.count; ++k) got.push_back(floors.from_end[static_cast<std::size_t>(k)]);
        EXPECT_EQ(got, c.from_end) << c.why;
    }
    // No multiple of 29 above 55 and up to 140 cancels it: no holder at all.
    std::vector<ll> least;
    EXPECT_FALSE(least_holders({twenty_nine}, 55, 140, least));
}

// The least holder of p^e, worked out here from its definition: the least
// q K such that distinct k from just above prev/q up to K, none a multiple
// of p, have 1/k adding up to 1/lone mod p, or the second multiple of p q
// above prev, whichever is smaller and at most top; 0 when neither is.
ll least_holder_by_definition(const DenPower& f, ll prev, ll top) {
    const ll p = f.prime, q = f.power;
    auto inverse = [p](ll x) {
        for (ll y = 1; y < p; ++y)
            if (x % p * y % p == 1) return y;
        return ll{0};
    };
    const ll wanted = inverse(f.lone);
    std::vector<bool> reached(static_cast<std::size_t>(p), false);
    reached[0] = true;  // the empty set
    ll cancelling = 0;
    for (ll k = prev / q + 1; q * k <= top && cancelling == 0; ++k) {
        if (k % p == 0) continue;
        std::vector<bool> next = reached;
        for (ll x = 0; x < p; ++x)
            if (reached[static_cast<std::size_t>(x)]) next[static_cast<std::size_t>((x + inverse(k)) % p)] = true;
        reached = next;
        if (reached[static_cast<std::size_t>(wanted)]) cancelling = q * k;
    }
    const ll higher = (prev / (p * q) + 2) * (p * q);
    if (higher <= top && (cancelling == 0 || higher < cancelling)) return higher;
    return cancelling;
}

// The tests of a node's prime powers as their arguments state them, with
// nothing shared, sorted or carried between them, to hold the quicker ones
// to: each works its figures out afresh for each position and each count.
namespace plain {

// least_holder, from least_holder_by_definition for primes below 64 and,
// for larger ones, from the lone cofactor's multiple and the second
// multiple of the power.
ll least_holder(const DenPower& f, ll prev, ll top) {
    top = std::min(top, MAX_D);
    const ll q = f.power, p = f.prime;
    if (q > top || prev >= top) return 0;
    const ll first = (prev / q + 1) * q;
    if (first > top) return 0;
    if (f.lone == 0) return first;
    if (p < 64) return least_holder_by_definition(f, prev, top);
    const ll from = prev / q + 1;
    const ll k = from + ((f.lone - from) % p + p) % p;
    const ll lone = q * k <= top ? q * k : 0;
    const ll second = first + q <= top ? first + q : 0;
    if (lone == 0 || second == 0) return std::max(lone, second);
    return std::min(lone, second);
}

// least_holders: the least holder of each power in turn, up to the first
// that has none.
bool least_holders(const std::vector<DenPower>& factors, ll prev, ll top, std::vector<ll>& least) {
    least.clear();
    for (const DenPower& f : factors) {
        least.push_back(least_holder(f, prev, top));
        if (least.back() == 0) return false;
    }
    return true;
}

// Powers counted in full before the rest are left out of the count.
constexpr std::size_t COUNTED = 64;

// The most of the smallest of `sizes` (increasing) from `from` on whose
// product is within cap.
std::size_t most_within(const std::vector<ll>& sizes, std::size_t from, ll cap) {
    std::size_t most = 0;
    i128 product = 1;
    for (std::size_t i = from; i < sizes.size(); ++i) {
        product *= sizes[i];
        if (product > cap) break;
        ++most;
    }
    return most;
}

// held_floors: the powers whose least holders are above level, largest
// least holder first; the first k of them need as many terms as the count
// of those above the root of top, as top's powers it takes to reach their
// product, and as k over the most of the smallest of them that one term
// holds.
void held_floors(const std::vector<DenPower>& factors, const std::vector<ll>& least, ll top, int terms, ll level,
                 HeldFloors& out) {
    std::vector<std::pair<ll, ll>> held;  // least holder, power
    for (std::size_t i = 0; i < factors.size() && held.size() < COUNTED; ++i)
        if (least[i] > level) held.emplace_back(least[i], factors[i].power);
    std::sort(held.begin(), held.end(), std::greater<>());
    out.count = 0;
    std::vector<ll> sizes;
    for (std::size_t k = 0; k < held.size() && out.count < terms; ++k) {
        sizes.push_back(held[k].second);
        std::sort(sizes.begin(), sizes.end());
        int wide = 0;
        i128 product = 1;
        for (const ll q : sizes) {
            wide += q * q > top ? 1 : 0;
            product = times_at_most(product, q, DEN_CAP);
        }
        int by_product = 0;
        for (i128 reach = 1; reach < product; reach = times_at_most(reach, top, DEN_CAP)) ++by_product;
        const auto most = std::max<std::size_t>(most_within(sizes, 0, top), 1);
        const auto by_count = static_cast<int>((sizes.size() + most - 1) / most);
        const int needed = std::min(terms, std::max({wide, by_count, by_product}));
        while (out.count < needed) out.from_end[static_cast<std::size_t>(++out.count)] = held[k].first;
    }
    for (int k = out.count - 1; k >= 1; --k)
        out.from_end[static_cast<std::size_t>(k)] =
            std::max(out.from_end[static_cast<std::size_t>(k)], out.from_end[static_cast<std::size_t>(k) + 1] + 1);
}

// Why prime_powers_fit fails, or that it does not.
enum class Fit { fits, no_holder, product_or_wide, room };

// prime_powers_fit: each power goes to the first position whose cap reaches
// its least holder; for every position j, the powers placed at j or later
// must have a product within what e_j, ..., e_m carry, no more of them above
// the root of the last cap than those terms, and room by count: for each
// set of all but the smallest few of the first COUNTED powers placed there,
// while they outnumber the terms, the terms holding as many of the
// smallest of them as fit each cap.
Fit prime_powers_fit(const TermCaps& caps, const std::vector<DenPower>& factors, const std::vector<ll>& least) {
    const int m = caps.terms;
    const ll top = caps.cap[static_cast<std::size_t>(m)];
    std::vector<int> position(factors.size());
    for (std::size_t i = 0; i < factors.size(); ++i) {
        if (least[i] > top) return Fit::no_holder;
        position[i] = 1;
        for (int j = 1; j <= m; ++j) position[i] += caps.cap[static_cast<std::size_t>(j)] < least[i] ? 1 : 0;
    }
    for (int j = m; j >= 1; --j) {
        i128 product = 1;
        int wide = 0;
        for (std::size_t i = 0; i < factors.size(); ++i) {
            if (position[i] < j) continue;
            product = times_at_most(product, factors[i].power, DEN_CAP);
            wide += factors[i].power * factors[i].power > top ? 1 : 0;
        }
        if (product > caps.carry[static_cast<std::size_t>(j)] || wide > m - j + 1) return Fit::product_or_wide;
    }
    for (int j = m; j >= 1; --j) {
        std::vector<ll> sizes;
        for (std::size_t i = 0; i < factors.size() && i < COUNTED; ++i)
            if (position[i] >= j) sizes.push_back(factors[i].power);
        std::sort(sizes.begin(), sizes.end());
        const auto slots = static_cast<std::size_t>(m - j + 1);
        for (std::size_t drop = 0; sizes.size() - drop > slots; ++drop) {
            std::size_t room = 0;
            for (int i = j; i <= m; ++i) room += most_within(sizes, drop, caps.cap[static_cast<std::size_t>(i)]);
            if (room < sizes.size() - drop) return Fit::room;
        }
    }
    return Fit::fits;
}

}  // namespace plain

// Caps of `terms` terms drawn from `low` up to `top`, increasing, with what
// they carry up to DEN_CAP.
TermCaps drawn_caps(std::mt19937_64& draws, int terms, ll low, ll top) {
    Dens caps{top};
    while (static_cast<int>(caps.size()) < terms) {
        const ll cap = low + static_cast<ll>(draws() % static_cast<std::uint64_t>(top - low + 1));
        if (std::find(caps.begin(), caps.end(), cap) == caps.end()) caps.push_back(cap);
    }
    std::sort(caps.begin(), caps.end());
    TermCaps out;
    out.terms = terms;
    out.carry[static_cast<std::size_t>(terms) + 1] = 1;
    for (int j = terms; j >= 1; --j) {
        out.cap[static_cast<std::size_t>(j)] = caps[static_cast<std::size_t>(j - 1)];
        out.carry[static_cast<std::size_t>(j)] =
            times_at_most(out.carry[static_cast<std::size_t>(j) + 1], out.cap[static_cast<std::size_t>(j)], DEN_CAP);
    }
    return out;
}

// The least holders, the floors they set and the test of the prime powers
// give what their plain versions give, on prime powers and caps drawn from
// a few terms under small bounds to many powers (more than are counted)
// under the largest, and every way the test can fail is met.
TEST(CarryRules, PrimePowerTestsGiveWhatTheirPlainVersionsGive) {
    std::vector<ll> primes;
    for (ll n = 2; n < 3000; ++n) {
        bool prime = true;
        for (ll f = 2; f * f <= n && prime; ++f) prime = n % f != 0;
        if (prime) primes.push_back(n);
    }
    primes.insert(primes.end(), {99991, 1000003, 3999971, 9999991});
    std::mt19937_64 draws(21);
    auto draw = [&](ll low, ll high) { return low + static_cast<ll>(draws() % static_cast<std::uint64_t>(high - low + 1)); };
    std::array<int, 4> outcomes{};
    int floors_set = 0;
    for (int round = 0; round < 40000; ++round) {
        const int terms = round % 50 == 0 ? static_cast<int>(draw(9, 30)) : static_cast<int>(draw(1, 8));
        const ll top = std::min<ll>(MAX_D, static_cast<ll>(std::exp(static_cast<double>(draw(300, 1612)) / 100.0)) + terms);
        // Mostly primes whose holders fit under the caps, as a node's do. In
        // a third of the rounds, mostly primes between the cube and square
        // roots of the caps, of which a term holds at most two, about twice
        // as many as the terms, where the count leaves no room that the
        // product would.
        auto below = [&](double x) { return static_cast<ll>(std::upper_bound(primes.begin(), primes.end(), x) - primes.begin()); };
        const ll within = below(static_cast<double>(top) / 8), root = below(std::sqrt(top)), cube = below(std::cbrt(top));
        const bool banded = round % 3 == 2 && root - cube >= 2 * terms + 2;
        const TermCaps caps = drawn_caps(draws, terms, banded ? top / 2 : 1, top);
        const ll prev = round % 5 == 0 ? draw(0, caps.cap[1] - 1) : draw(0, std::min(caps.cap[1] - 1, top / 16));
        // Mostly as many powers as a node has; a few rounds with more than
        // are counted.
        const auto count = static_cast<std::size_t>(round % 40 == 0 ? draw(60, 70)
                                                    : banded         ? draw(2 * terms - 1, 2 * terms + 2)
                                                                     : draw(0, 16));
        std::vector<DenPower> factors;
        while (factors.size() < count) {
            const bool any = draw(0, 59) == 0;
            const ll pick = any || within < 20 ? draw(0, static_cast<ll>(primes.size()) - 1)
                            : banded && draw(0, 3) != 0 ? draw(cube, root - 1)
                                                        : draw(0, within - 1);
            const ll p = primes[static_cast<std::size_t>(pick)];
            if (std::any_of(factors.begin(), factors.end(), [p](const DenPower& f) { return f.prime == p; })) continue;
            DenPower f{p, 1, p, 0};
            for (ll e = banded ? 1 : draw(1, 3); e > 1 && f.power <= (any ? MAX_D : top / 4) / p; --e) {
                ++f.exp;
                f.power *= p;
            }
            if (draw(0, 3) != 0) {
                f.lone = draw(1, p - 1);
            }
            factors.push_back(f);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<ll> least, plain_least;
        const bool held = least_holders(factors, prev, top, least);
        ASSERT_EQ(held, plain::least_holders(factors, prev, top, plain_least));
        ASSERT_EQ(least, plain_least);
        if (!held) {
            ++outcomes[static_cast<std::size_t>(plain::Fit::no_holder)];
            continue;
        }
        const ll level = round % 2 == 0 ? 0 : draw(0, top);
        HeldFloors floors, plain_floors;
        held_floors(factors, least, top, terms, level, floors);
        plain::held_floors(factors, least, top, terms, level, plain_floors);
        ASSERT_EQ(floors.count, plain_floors.count);
        for (int k = 1; k <= floors.count; ++k)
            ASSERT_EQ(floors.from_end[static_cast<std::size_t>(k)], plain_floors.from_end[static_cast<std::size_t>(k)]) << k;
        floors_set += floors.count;
        // Least holders raised to their powers' later multiples, to place
        // powers at later positions, beyond the last cap too.
        if (round % 4 == 1)
            for (std::size_t i = 0; i < least.size(); ++i)
                least[i] += factors[i].power * draw(0, std::max<ll>(1, top / factors[i].power / 2));
        const plain::Fit fit = plain::prime_powers_fit(caps, factors, least);
        ASSERT_EQ(prime_powers_fit(caps, factors, least), fit == plain::Fit::fits);
        if (round % 4 != 1) {
            ASSERT_EQ(prime_powers_fit(caps, prev, factors), fit == plain::Fit::fits);
        }
        ++outcomes[static_cast<std::size_t>(fit)];
    }
    for (const int outcome : outcomes) EXPECT_GT(outcome, 500);
    EXPECT_GT(floors_set, 5000);
}

// Every prime below 64 reads its least cancelling set from a table of
// steps by residue; each must give what the sets themselves give, from
// every start and for every residue.
TEST(CarryRules, LeastHoldersAreTheLeastTermsThatCancel) {
    const ll primes[] = {2, 3, 5, 7, 11, 13, 29, 31, 47, 61};
    for (const ll p : primes) {
        for (const int e : {1, 2}) {
            const ll q = e == 1 ? p : p * p;
            for (ll lone = 1; lone < p; ++lone) {
                const DenPower f{p, e, q, lone};
                for (ll prev = 0; prev < 3 * p * q; prev += std::max<ll>(1, q / 3)) {
                    for (const ll top : {prev + q, prev + 5 * q, prev + 2 * p * q, prev + 3 * p * q}) {
                        std::vector<ll> least;
                        const ll expected = least_holder_by_definition(f, prev, top);
                        ASSERT_EQ(least_holders({f}, prev, top, least), expected != 0)
                            << p << "^" << e << " lone " << lone << " above " << prev << " up to " << top;
                        if (expected != 0) {
                            EXPECT_EQ(least[0], expected)
                                << p << "^" << e << " lone " << lone << " above " << prev << " up to " << top;
                        }
                    }
                }
            }
        }
    }
}

// The end of a run of next terms, and what the terms after it can carry, are
// read off caps that must fall as the next term d rises and never be below
// the caps of the child d leaves; term_caps_from from d + 1 is both, where
// term_caps' own floor for the first term, 1/value, falls as d rises.
TEST(CarryRules, CapsFromTheNextTermFallAsItRises) {
    std::mt19937_64 draws(9);
    auto carried = [](bool ok, const TermCaps& caps) { return ok ? caps.carry[1] : static_cast<i128>(0); };
    int rises = 0;
    for (int round = 0; round < 2000; ++round) {
        const ll b = 2 + static_cast<ll>(draws() % 100000);
        const ll a = 1 + static_cast<ll>(draws() % static_cast<std::uint64_t>(std::min<ll>(b - 1, 3 * b / 2)));
        const int terms = 2 + static_cast<int>(draws() % 8);
        const ll bound = 1000 + static_cast<ll>(draws() % 10'000'000);
        // From the first d with 1/d < a/b, where the child's value is least.
        const ll first = b / a + 1;
        i128 before_falling = -1, before_sharp = -1;
        for (ll d = first; d < first + 300 && d <= bound; ++d) {
            const double value = static_cast<double>(a * d - b) / (static_cast<double>(b) * static_cast<double>(d));
            TermCaps falling, sharp;
            const i128 f = carried(term_caps_from(bound, d + 1, value, terms, falling), falling);
            const i128 c = carried(term_caps(bound, d, value, terms, sharp), sharp);
            EXPECT_TRUE(c <= f) << a << "/" << b << " d " << d;
            if (before_falling >= 0) {
                EXPECT_TRUE(f <= before_falling) << a << "/" << b << " d " << d;
            }
            if (before_sharp >= 0 && c > before_sharp) ++rises;
            before_falling = f;
            before_sharp = c;
        }
    }
    // The sharp caps do rise somewhere, or the falling ones would not be needed.
    EXPECT_GT(rises, 0);
}

// A denominator of small primes, each to a random power up to 3, within the
// range the search carries in 128 bits; its prime powers go to `factors`.
i128 random_denominator(std::mt19937_64& draws, std::vector<DenPower>& factors) {
    const ll primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};
    i128 den = 1;
    factors.clear();
    for (const ll p : primes) {
        const int exp = static_cast<int>(draws() % 4);
        if (exp == 0) continue;
        DenPower f{p, exp, 1};
        for (int e = 0; e < exp; ++e) f.power *= p;
        if (den > (static_cast<i128>(1) << 100) / f.power) break;
        den *= f.power;
        factors.push_back(f);
    }
    return den;
}

// The exponent of p in n > 0.
int exponent(i128 n, ll p) {
    int e = 0;
    for (; n % p == 0; n /= p) ++e;
    return e;
}

// With the lone cofactors known (odd rounds), a prime power that d holds
// as den does counts in `equal` only where d / p^e is the lone cofactor;
// elsewhere it is left whole in the child.
TEST(SharedFactors, AreTheGcdAndItsPartThatCanCancelFurther) {
    std::mt19937_64 draws(11);
    int with_equal = 0, with_less = 0, cancelled_more = 0, not_lone = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<DenPower> factors;
        const i128 den = random_denominator(draws, factors);
        // Ranges that start at 1 or anywhere up to beyond the largest prime power.
        const ll first = round % 10 == 0 ? 1 : 1 + static_cast<ll>(draws() % 200000);
        const Candidates range{first, first + static_cast<ll>(draws() % 1500)};
        // A remainder num/den above 1/first, for what its children cancel.
        i128 num = den / first + 1 + static_cast<i128>(draws() % 1000);
        while (euclid(num, den) != 1) ++num;
        const bool lone_known = round % 2 == 1;
        if (lone_known)
            for (DenPower& f : factors) f.lone = den_power({num, den}, f.prime).lone;
        std::vector<Shared> out;
        shared_factors(factors, range, out);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(range.last - range.first + 1));
        for (ll d = range.first; d <= range.last; ++d) {
            ll equal = 1;
            for (const DenPower& f : factors) {
                if (exponent(d, f.prime) != f.exp) continue;
                if (lone_known && (d / f.power) % f.prime != f.lone) {
                    ++not_lone;
                    continue;
                }
                equal *= f.power;
            }
            const Shared got = out[static_cast<std::size_t>(d - range.first)];
            const auto g = static_cast<ll>(euclid(den % d, d));
            ASSERT_EQ(got.whole, g) << "round " << round << ", d = " << d;
            ASSERT_EQ(got.equal, equal) << "round " << round << ", d = " << d;
            // What num/den - 1/d cancels divides g * equal: the child's
            // denominator is at least (den/g)(d/equal).
            const i128 cancelled = euclid(num * d - den, den * d);
            ASSERT_EQ(static_cast<i128>(g) * equal % cancelled, 0) << "round " << round << ", d = " << d;
            cancelled_more += cancelled > g;
            with_equal += equal > 1;
            with_less += equal < g;
        }
    }
    EXPECT_GT(with_equal, 1000);
    EXPECT_GT(with_less, 1000);
    EXPECT_GT(cancelled_more, 100);
    EXPECT_GT(not_lone, 1000);
}

// The terms carrying_terms lists must be exactly those a scan would keep:
// sharing a factor with the denominator, and leaving a child whose
// denominator, worked out here in full, is within the cap.
// carrying_terms against every d of the range, tried in full.
void expect_lists_exactly(const std::vector<DenPower>& factors, i128 num, i128 den, i128 child_cap, Candidates next,
                          int round, int& listed, int& cancelled_less) {
    Dens out;
    if (!carrying_terms(factors, Remainder{num, den}, child_cap, next, out)) return;
    Dens expected;
    for (ll d = next.first; d <= next.last; ++d) {
        const ll g = static_cast<ll>(euclid(den % d, d));
        if (g == 1) continue;
        const i128 left = num * d - den;
        const i128 child_den = den * d / euclid(left, den * d);
        if (child_den <= child_cap) expected.push_back(d);
        // Fits if the subtraction cancelled all of g^2, but it cancels less.
        else if (den / g <= child_cap / (d / g)) ++cancelled_less;
    }
    EXPECT_EQ(out, expected) << "round " << round;
    listed += static_cast<int>(out.size());
}

TEST(CarryingTerms, ListsExactlyTheTermsWhoseChildFits) {
    std::mt19937_64 draws(7);
    int listed = 0, cancelled_less = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<DenPower> factors;
        const i128 den = random_denominator(draws, factors);
        const ll first = 1 + static_cast<ll>(draws() % 5000);
        const Candidates next{first, first + static_cast<ll>(draws() % 20000)};
        // num/den above 1/first, so that every d in range leaves a positive child.
        i128 num = den / first + 1 + static_cast<i128>(draws() % 1000);
        while (euclid(num, den) != 1) ++num;
        // The lone cofactors as the search knows them, and in some rounds not
        // worked out.
        if (round % 4 != 3)
            for (DenPower& f : factors) f.lone = den_power({num, den}, f.prime).lone;
        // From child caps that admit almost any d to ones that admit none.
        const i128 child_cap = round % 3 == 0 ? den * static_cast<i128>(1 + draws() % 100)
                                              : den / (static_cast<ll>(1) << (1 + draws() % 16)) + 1;
        expect_lists_exactly(factors, num, den, child_cap, next, round, listed, cancelled_less);
    }
    EXPECT_GT(listed, 1000);
    EXPECT_GT(cancelled_less, 1000);
}

// Far up the range, as three terms from the end under a large bound, around
// a term d0 = E k that holds a product E of the denominator's powers at
// their lone cofactors (the numerator is chosen so): a few powers leave at
// most one term of the range in their class, and every larger product
// through them must hold that term or none.
TEST(CarryingTerms, ListsExactlyAroundATermThatHoldsAProduct) {
    std::mt19937_64 draws(11);
    int compared = 0, listed = 0, cancelled_less = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<DenPower> factors;
        const i128 den = random_denominator(draws, factors);
        std::vector<DenPower> members = factors;
        std::shuffle(members.begin(), members.end(), draws);
        ll product = 1, primes = 1;
        std::size_t count = 0;
        for (; count < members.size() && product * members[count].power <= 1000000; ++count) {
            product *= members[count].power;
            primes *= members[count].prime;
        }
        if (product < 1000) continue;
        ll k = 1 + static_cast<ll>(draws() % 7);
        while (euclid(den, k) != 1) ++k;
        const ll d0 = product * k;
        const ll first = std::max<ll>(2, d0 - static_cast<ll>(draws() % 2000));
        const Candidates next{first, std::max(d0, first + 1024 + static_cast<ll>(draws() % 3000))};
        // num = (den / q) / (d0 / q) (mod p) for each member: d0 / q is then
        // the lone cofactor of q. Above den / first, and coprime to den.
        ll residue = 0, modulus = 1;
        for (std::size_t i = 0; i < count; ++i) {
            const ll p = members[i].prime, q = members[i].power;
            const ll want = static_cast<ll>((den / q) % p) * inverse_mod((d0 / q) % p, p) % p;
            while (residue % p != want) residue += modulus;
            modulus *= p;
        }
        i128 num = den / first + 1;
        num += ((residue - static_cast<ll>(num % primes)) % primes + primes) % primes;
        while (euclid(num, den) != 1) num += primes;
        if (round % 4 != 3)
            for (DenPower& f : factors) f.lone = den_power({num, den}, f.prime).lone;
        const i128 left = num * d0 - den;
        const i128 child_cap = den * d0 / euclid(left, den * d0) * static_cast<i128>(1 + draws() % 4);
        Dens out;
        if (!carrying_terms(factors, Remainder{num, den}, child_cap, next, out)) continue;
        ++compared;
        EXPECT_NE(std::find(out.begin(), out.end(), d0), out.end()) << "round " << round;
        expect_lists_exactly(factors, num, den, child_cap, next, round, listed, cancelled_less);
    }
    // Most rounds come within the listing's budget, and list more than d0.
    EXPECT_GT(compared, 300);
    EXPECT_GT(listed, compared + 100);
}

}  // namespace
}  // namespace egyptian
