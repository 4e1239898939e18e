// Splitting on a prime of the remainder's denominator is only a faster way to
// the same answer: the search with it is compared with the search without it
// (SearchControl::split_on_primes) on fractions whose denominators carry such
// a prime, and with answers worked out by hand.

#include "solver/search.hpp"

#include "solver/carry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "same_choice.hpp"

namespace egyptian {
namespace {

using Dens = std::vector<ll>;
using Clock = std::chrono::steady_clock;

// Under AddressSanitizer every search runs several times slower, so the
// random samples are cut to a prefix of the same draws.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SAMPLE_DIVISOR = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int SAMPLE_DIVISOR = 2;
#else
constexpr int SAMPLE_DIVISOR = 1;
#endif
#else
constexpr int SAMPLE_DIVISOR = 1;
#endif

const char* name_of(Outcome outcome) {
    switch (outcome) {
        case Outcome::found:
            return "found";
        case Outcome::no_solution:
            return "no_solution";
        case Outcome::stopped:
            return "stopped";
    }
    return "?";
}

bool is_prime(ll n) {
    if (n < 2) return false;
    for (ll d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

// How long the search without splits may spend on one random fraction; one
// that takes longer is skipped, as there is nothing to compare it with.
constexpr Clock::duration PLAIN_TIME = std::chrono::seconds(3);

// Searches a/b without splits, then with them, and expects the same outcome
// and the same list. False (nothing compared) when the search without splits
// ran out of time.
bool same_with_splits(ll a, ll b, Clock::duration plain_time) {
    SearchControl plain;
    plain.split_on_primes = false;
    return same_choice(a, b, plain, {}, plain_time);
}

// The same fractions on every platform: mt19937_64's sequence is fixed by the
// standard, and plain modulo replaces the library's distributions, which are
// not.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : engine_(seed) {}
    ll between(ll low, ll high) { return low + static_cast<ll>(engine_() % static_cast<std::uint64_t>(high - low + 1)); }
    ll prime_between(ll low, ll high) {
        for (;;)
            if (const ll p = between(low, high); is_prime(p)) return p;
    }

private:
    std::mt19937_64 engine_;
};

ll euclid(ll x, ll y) { return y == 0 ? x : euclid(y, x % y); }

// A family of fractions a/b with b = c * p for a prime p in [low, high] and
// c in [1, max_cofactor], or c a second prime in [low, high] with
// two_primes.
struct Family {
    const char* name;
    std::uint64_t seed;
    int draws;
    ll low, high;
    ll max_cofactor;
    // a in 2..9, or anywhere in 1..b-1.
    bool small_numerator;
    // The least share of draws, in percent, that must be compared.
    int least_compared;
    bool two_primes = false;
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class PrimeSplitDifferential : public testing::TestWithParam<Family> {};

TEST_P(PrimeSplitDifferential, ChoosesWhatThePlainScanChooses) {
    const Family& family = GetParam();
    Draws draws(family.seed);
    const int count = family.draws / SAMPLE_DIVISOR;
    int compared = 0;
    for (int i = 0; i < count;) {
        const ll p = draws.prime_between(family.low, family.high);
        const ll c = family.two_primes ? draws.prime_between(family.low, family.high) : draws.between(1, family.max_cofactor);
        if (c == p) continue;
        const ll b = p * c;
        const ll a = family.small_numerator ? draws.between(2, 9) : draws.between(1, b - 1);
        if (euclid(a, b) != 1) continue;
        ++i;
        compared += same_with_splits(a, b, PLAIN_TIME) ? 1 : 0;
    }
    RecordProperty("compared", compared);
    // Fractions of many terms can keep the plain scan past its time; the
    // rest must be compared, or the test would be checking nothing.
    EXPECT_GE(compared * 100, count * family.least_compared) << compared << " of " << count << " compared";
}

// 3163 is the first prime whose square exceeds MAX_D, so a term carries it at
// most once and the last two terms place it directly. Below it, from the
// first prime whose cube exceeds MAX_D (223), multiples of p^2 are also open.
// Most small numerators need three or four terms; random numerators need
// five to eight, and the plain scan finishes only about half of those in time.
INSTANTIATE_TEST_SUITE_P(
    Fractions, PrimeSplitDifferential,
    testing::Values(Family{"SmallOverLargePrime", 68903, 24, 3163, 40000, 1, true, 50},
                    Family{"SmallOverMultipleOfLargePrime", 137806, 24, 3163, 40000, 6, true, 50},
                    Family{"AnyOverLargePrimeOrMultiple", 206709, 12, 3163, 40000, 6, false, 25},
                    Family{"OverMiddlePrimeOrMultiple", 413418, 30, 223, 3162, 6, false, 50},
                    Family{"SmallOverMiddlePrimeOrMultiple", 1018081, 30, 223, 3162, 6, true, 50},
                    Family{"SmallOverTwoMiddlePrimes", 6256979, 12, 223, 3162, 1, true, 50, true}),
    [](const testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// Under the first, small caps on the denominators the rule applies to small
// primes too: from 11 under the cap 1024, with multiples of 23^2 = 529 open.
TEST(PrimeSplitSmallDenominators, EveryProperFractionChoosesWhatThePlainScanChooses) {
    for (ll b = 2; b <= 150; ++b)
        for (ll a = 1; a < b; ++a) {
            if (euclid(a, b) != 1) continue;
            EXPECT_TRUE(same_with_splits(a, b, std::chrono::seconds(30))) << fraction(a, b);
        }
}

// A small prime whose power in the denominator has few multiples under
// MAX_D is split on as a large prime is (b = 2^23 has one, 8388608, which
// must be a term): b = p^e * c with p = 2, 3, 5 or 7 and p^e above 10^4,
// whose plain scan ends within a few seconds.
TEST(PrimeSplitHighPowers, ChooseWhatThePlainScanChooses) {
    const std::pair<ll, ll> fractions[] = {
        {65535, 65536},     {39449, 98304},   {76581, 131072},   {196607, 196608}, {412873, 786432},
        {7, 2097152},       {9, 8388608},     {59048, 59049},    {47929, 59049},   {24262, 177147},
        {1362091, 2657205}, {8, 4782969},     {15624, 15625},    {78124, 78125},   {316249, 468750},
        {1326719, 2343750}, {9765624, 9765625}, {8828243, 9765625}, {81919, 81920}, {67227, 67228},
        {451348, 588245},   {9, 823543},      {5764800, 5764801}, {7, 9565938},    {118097, 118098}};
    for (const auto& [a, b] : fractions) EXPECT_TRUE(same_with_splits(a, b, std::chrono::seconds(30))) << fraction(a, b);
}

// Exactly sum 1/d over dens, in lowest terms; fails the test on overflow.
std::pair<i128, i128> reciprocal_sum(const Dens& dens) {
    i128 num = 0, den = 1;
    for (const ll d : dens) {
        i128 scaled, wider;
        const bool overflow = __builtin_mul_overflow(num, d, &scaled) || __builtin_mul_overflow(den, d, &wider);
        EXPECT_FALSE(overflow) << "sum too wide to check";
        if (overflow) return {0, 1};
        num = scaled + den;
        den = wider;
        i128 x = num, y = den;
        while (y != 0) x = std::exchange(y, x % y);
        num /= x;
        den /= x;
    }
    return {num, den};
}

struct Known {
    ll a, b;
    Dens dens;
};

// Chosen answers where the prime rule applies. Each row was worked out by
// hand, or by the search without splits (the plain scan), as noted; the
// test also checks that each list really sums to a/b.
//
// Two facts do most of the work by hand. (1) If p^e exactly divides b and
// p^(e+1) > MAX_D, the terms carrying p^e are p^e * k with k <= MAX_D / p^e,
// and multiplying the sum by p^e shows that the set K of those k has
// sum 1/k == a / (b / p^e) (mod p). (2) For a set of j of them,
// sum 1/k = e_(j-1) / e_j (elementary symmetric functions of K), so when
// 0 < 2 e_j - e_(j-1) < p the congruence sum 1/k == 2 fails.
const Known known_answers[] = {
    // 2/p = 1/x + 1/y gives (2x - p)(2y - p) = p^2, so x = (p + 1)/2 and
    // y = p(p + 1)/2 is the only pair; it fits while p(p + 1)/2 <= MAX_D,
    // and 4463 is the last prime for which it does (4463 * 2232 = 9961416).
    // Checked also by the plain scan.
    {2, 3163, {1582, 5003866}},
    {2, 4463, {2232, 9961416}},
    // p = 68903, 1000003 (prime): p^3 > 2 * 10^14, so with n = MAX_D / p
    // (145, 9) a set of one or two k has 0 < 2 e_j - e_(j-1) < 2 n^2 < p
    // and misses the congruence, and three terms all carrying p would need
    // sum 1/k = 2 exactly, above 1 + 1/2 + 1/3: no three terms. With
    // four terms, all at most 6p: k <= 6, so j <= 3 has 2 e_j - e_(j-1) <=
    // 2 * 6 * 5 * 4 < p, and j = 4 needs sum 1/k = 2, met by {1, 2, 3, 6}
    // alone (without 1 the sum is below 2, and 1/a + 1/b + 1/c = 1 has one
    // solution in 2..6).
    {2, 68903, {68903, 137806, 206709, 413418}},
    {2, 1000003, {1000003, 2000006, 3000009, 6000018}},
    // 1009^2 = 1018081, with nine multiples in reach: the same argument with
    // p^2 for p and k <= 9 (2 * 9 * 8 and 2 * 6 * 5 * 4 are both below 1009).
    {2, 1018081, {1018081, 2036162, 3054243, 6108486}},
    // 3001^2 = 9006001 has one multiple in reach, so by (1) a == 1 (mod 3001)
    // and 9006001 is a term: 3002/p^2 - 1/p^2 = 1/p, and 6003/p^2 - 1/p^2 =
    // 2/p, whose only pair is (1501, 4504501) as above, both below p^2.
    {3002, 9006001, {3001, 9006001}},
    {6003, 9006001, {1501, 4504501, 9006001}},
    // 2019 = 2 * 1009 + 1: by (1) sum 1/k == 1 (mod 1009), k <= 9, so K
    // holds some k and the largest term is at least 1009^2, with K = {1}
    // when it is exactly that; the other two are then 2/1009's only pair.
    // No two terms do it: one p^2 k with 1/k == 1 means k = 1, leaving 2/p,
    // and two multiples of p^2 would need sum 1/k = 2019.
    {2019, 1018081, {505, 509545, 1018081}},
    // 506 == 3/2 (mod 1009): K = {1} misses, so the largest term is at
    // least 2 * 1009^2, and there K = {1, 2}, leaving 506/p^2 - 3/(2 p^2) =
    // 1/2018. Two terms would need K = {k} with 1/k == 3/2, so k == 337 > 9,
    // or two multiples of p^2 with sum 1/k = 506.
    // Checked also by the plain scan.
    {506, 1018081, {2018, 1018081, 2036162}},
    // From here on checked by the plain scan. Every term a multiple of p:
    // 48567 = 3 * 16189, (1 + 1/2 + 1/6)/16189 = 5/48567; 181715 = 5 * 36343,
    // (1 + 1/3 + 1/15)/36343 = 7/181715.
    {5, 48567, {16189, 32378, 97134}},
    {7, 181715, {36343, 109029, 545145}},
    // Terms carrying p (3163 * 22, 3163 * 49; 13127 * 45, 13127 * 148) and
    // one that does not.
    {3, 3163, {1078, 69586, 154987}},
    {2, 13127, {6660, 590715, 1942796}},
    {7, 7177, {1035, 165071, 322965}},
    {9, 40892, {4644, 276021, 879178}},
    // 32133 = 3 * 10711, five terms.
    {18002, 32133, {2, 17, 714, 182087, 224931}},
    // 1009 with multiples of 1009^2 open, which must then cancel among
    // themselves.
    {7, 1009, {145, 29261, 146305}},
    // 976567 = 307 * 3181; 10017221 = 3163 * 3167, so no term carries both.
    {5, 976567, {515760, 534408, 763440}},
    {3, 10017221, {6673930, 6682370}},
};

TEST(PrimeSplitKnownAnswers, ChoosesTheCheckedRepresentation) {
    for (const Known& row : known_answers) {
        SCOPED_TRACE(fraction(row.a, row.b));
        // The row itself: increasing, within the bound, and exactly a/b.
        for (std::size_t i = 1; i < row.dens.size(); ++i) EXPECT_LT(row.dens[i - 1], row.dens[i]);
        EXPECT_LE(row.dens.back(), MAX_D);
        const auto [num, den] = reciprocal_sum(row.dens);
        EXPECT_TRUE(num * row.b == den * row.a);

        const SearchResult result = search_best(row.a, row.b);
        EXPECT_STREQ(name_of(result.outcome), "found");
        EXPECT_EQ(result.best.dens, row.dens);
    }
}

ll power_mod(ll x, ll e, ll p) {
    ll result = 1;
    for (x %= p; e > 0; e >>= 1, x = x * x % p)
        if (e & 1) result = result * x % p;
    return result;
}

// Whether some nonempty set K of k <= MAX_D / p^e, p not dividing k, has
// sum 1/k == a / (b / p^e) (mod p), where p^e exactly divides b and
// p^(e+1) > MAX_D. By fact (1) above, a/b has no representation otherwise.
bool some_set_meets_the_congruence(ll a, ll b, ll p) {
    ll power = 1;
    while (b % (power * p) == 0) power *= p;
    EXPECT_GT(power * p, MAX_D) << "a higher power of " << p << " would also carry it";
    std::vector<ll> inverses;
    for (ll k = 1; k <= MAX_D / power; ++k)
        if (k % p != 0) inverses.push_back(power_mod(k, p - 2, p));
    EXPECT_LE(inverses.size(), 20u) << "too many sets to try";
    if (inverses.size() > 20) return true;
    const ll want = a % p * power_mod(b / power % p, p - 2, p) % p;
    for (std::uint32_t set = 1; set < (1u << inverses.size()); ++set) {
        ll sum = 0;
        for (std::size_t i = 0; i < inverses.size(); ++i)
            if (set >> i & 1) sum = (sum + inverses[i]) % p;
        if (sum == want) return true;
    }
    return false;
}

struct Impossible {
    ll a, b, p;
};

TEST(PrimeSplitKnownAnswers, FindsNoneWhereNoSetOfMultiplesMeetsTheCongruence) {
    const Impossible cases[] = {
        // 2/p with five or two multiples of p in reach.
        {2, 1999993, 1999993},
        {2, 4000037, 4000037},
        // 3001^2: its one multiple gives sum 1/k = 1, not 2.
        {2, 9006001, 3001},
        // 1009^2 and multiples of it, with k <= 9 (a check of 511 sets). The
        // split is the only quick way to these: without it the search would
        // try every term count up to the last.
        {3, 1018081, 1009},
        {5, 2036162, 1009},
        {7, 3054243, 1009},
    };
    for (const auto& [a, b, p] : cases) {
        SCOPED_TRACE(fraction(a, b));
        ASSERT_TRUE(is_prime(p));
        EXPECT_FALSE(some_set_meets_the_congruence(a, b, p));
        EXPECT_STREQ(name_of(search_best(a, b).outcome), "no_solution");
    }
}

// Fractions at the edges of the rule, each of which the plain scan finishes
// in a second or less.
TEST(PrimeSplitEdges, ChoosesWhatThePlainScanChooses) {
    const std::pair<ll, ll> cases[] = {
        // The prime's square divides the denominator, with nine multiples of
        // it in reach (1009^2 = 1018081, also times 2) or many (223^2,
        // 337^2, 433^2).
        {5046, 1018081},
        {3, 2036162},
        {3, 49729},
        {5, 49729},
        {7, 113569},
        {3, 187489},
        // Around the cube root of the bound: under MAX_D, 223 is the first
        // prime split on (223^3 > MAX_D) and 211 (211^3 <= MAX_D) is left to
        // the scan; under the first, smaller caps both are split on.
        {7, 223},
        {7, 211},
        {44522, 9393931},
        // Two large primes: neither square within MAX_D, and no term can
        // carry both (3163 * 3167); or one square within it (307 * 3181),
        // which leaves a split with multiples of 307^2 open.
        {5, 10017221},
        {2, 10017221},
        {6, 976567},
        {9, 976567},
        // The best largest denominator far below MAX_D (10035, 92828, 407636;
        // 7136 for 7/223 above), found under the first caps, whose bound the
        // split's multiples must respect.
        {5, 446},
        {11, 3027},
        {5, 2018},
    };
    for (const auto& [a, b] : cases) EXPECT_TRUE(same_with_splits(a, b, std::chrono::seconds(30))) << fraction(a, b);
}

// The best list of a/b's one limit with every term at most cap (empty:
// none), searched on one thread with or without splits (and with their
// tables of 4-element sets built wherever they may be).
Dens best_under_cap(ll a, ll b, int limit, ll cap, bool splits, bool quads_at_once = false) {
    ll rest = 0;
    Search search = make_search(limit, den_powers({a, b}, factor_up_to(b, MAX_D, rest)));
    search.split_on_primes = splits;
    search.quads_at_once = quads_at_once;
    set_bound(search, cap);
    dfs(search, {a, b}, 0);
    return search.best;
}

// Many terms under a cap far below MAX_D: there most primes of the
// denominators met have few multiples in reach, and a split passes over the
// sets of multiples that leave more than the rest's terms can make up (33/8
// with 38 terms under 710 took 11 s where the plain scan takes a tenth).
// Each search walks the one limit under the cap, with and without splits.
TEST(PrimeSplitUnderSmallCaps, ChoosesWhatThePlainScanChooses) {
    struct Case {
        ll a, b;
        int limit;
        ll cap;
        ll largest;  // of the best under the cap; 0: none
    };
    const Case cases[] = {
        {33, 8, 38, 710, 0},
        {33, 8, 39, 120, 85},
        {33, 8, 40, 120, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fraction(c.a, c.b) + " with " + std::to_string(c.limit) + " terms under " + std::to_string(c.cap));
        const Dens found[3] = {best_under_cap(c.a, c.b, c.limit, c.cap, false), best_under_cap(c.a, c.b, c.limit, c.cap, true),
                               best_under_cap(c.a, c.b, c.limit, c.cap, true, true)};
        EXPECT_EQ(found[1], found[0]);
        EXPECT_EQ(found[2], found[0]);
        EXPECT_EQ(found[1].empty() ? 0 : found[1].back(), c.largest);
        EXPECT_EQ(found[1].size(), c.largest == 0 ? 0u : static_cast<std::size_t>(c.limit));
    }
}

// Two primes whose product is in reach: a set of all but one term made of
// multiples of one of them can hold a multiple of the other, and then the
// term it leaves need not carry that prime. Sums of 1/d and three
// multiples of 311, one of them 311 * 293, with four terms under 100,000,
// where the first term's range is wide enough for the split to come first.
TEST(PrimeSplitUnderSmallCaps, KeepsTheSetsThatHoldTheOtherPrime) {
    const Dens sums[] = {
        {2000, 311 * 3, 311 * 5, 311 * 293},  {777, 311 * 10, 311 * 13, 311 * 293}, {1500, 311 * 2, 311 * 7, 311 * 293},
        {3000, 311 * 4, 311 * 9, 311 * 293},  {2500, 311 * 6, 311 * 17, 311 * 293}, {1800, 311 * 20, 311 * 31, 311 * 293},
    };
    for (const Dens& dens : sums) {
        const auto [num, den] = reciprocal_sum(dens);
        const auto a = static_cast<ll>(num), b = static_cast<ll>(den);
        SCOPED_TRACE(fraction(a, b));
        const Dens plain = best_under_cap(a, b, 4, 100000, false);
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(best_under_cap(a, b, 4, 100000, true), plain);
    }
}

// The term that a set of all but one leaves carries a whole prime power:
// 59^2 = 3481, whose prime is below the cube root of MAX_D and has too many
// multiples to be split on, beside two multiples of 1667, in three terms.
TEST(PrimeSplitEdges, LeavesATermThatCarriesAPrimeSquare) {
    const Dens sums[] = {{3334, 3481 * 2, 8335}, {5001, 3481 * 3, 11669}, {1667, 16670, 3481 * 5}, {3334, 3481, 5001}};
    for (const Dens& dens : sums) {
        const auto [num, den] = reciprocal_sum(dens);
        const auto a = static_cast<ll>(num), b = static_cast<ll>(den);
        SCOPED_TRACE(fraction(a, b));
        EXPECT_EQ(best_under_cap(a, b, 3, MAX_D, true), dens);
        EXPECT_EQ(best_under_cap(a, b, 3, MAX_D, false), dens);
    }
}

// Sums of 1 to r with a few multiples of 7, under a cap just above them:
// the fewest terms the harmonic count allows, so every representation packs
// its terms as low as they go, and what a set of multiples of 7 leaves is
// what the smallest terms above the path's last add up to. A split that
// counted the room for the rest one term short, or passed over a prefix
// without the multiples that must still follow it, loses these answers.
TEST(PrimeSplitFillingTheRoom, FindsTheRepresentationsThatUseAllOfIt) {
    struct Case {
        ll a, b;
        ll cap;
        Dens answer;
    };
    const Case cases[] = {
        {90311, 27720, 28, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 28}},
        {1201763, 360360, 28, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 21, 28}},
        {1225787, 360360, 28, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 28}},
        {6201007, 1801800, 30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 25, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fraction(c.a, c.b) + " under " + std::to_string(c.cap));
        for (const bool splits : {false, true})
            EXPECT_EQ(best_under_cap(c.a, c.b, static_cast<int>(c.answer.size()), c.cap, splits), c.answer)
                << (splits ? "with splits" : "plain");
    }
}

// Fractions just below 1 over a small multiple of a prime with 25 to 64
// multiples under the cap of 10,000, searched with 6 to 8 terms, each split
// building its table of 4-element sets at once: their sets of three are
// one element and a pair, of four one look-up, and of five or more the
// smallest chosen freely and four looked up. (At the root of
// 7333123/7333126, 2 * 19 * 192977 near 1, the table is what ends the
// search in time.)
TEST(PrimeSplitUnderSmallCaps, ChoosesWhatThePlainScanChoosesWithTheTableOfFourElementSets) {
    for (const ll b : {2 * 19 * 211, 6 * 173, 2 * 7 * 163, 3 * 5 * 199, 4 * 239, 2 * 13 * 229})
        for (const ll a : {b - 1, b - 3})
            for (int limit = 6; limit <= 8; ++limit) {
                if (euclid(a, b) != 1) continue;
                SCOPED_TRACE(fraction(a, b) + " with " + std::to_string(limit) + " terms");
                EXPECT_EQ(best_under_cap(a, b, limit, 10000, true, true), best_under_cap(a, b, limit, 10000, false));
            }
}

}  // namespace
}  // namespace egyptian
