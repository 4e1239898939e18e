// Remainders too wide for 128 bits are carried in arbitrary precision: the
// search that switches to it early chooses what the 128-bit search chooses,
// and long representations, of integers among them, come out right.

#include "solver/wide.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "plain/plain_search.hpp"
#include "same_choice.hpp"
#include "solver/carry.hpp"

namespace egyptian {
namespace {

using Dens = std::vector<ll>;

TEST(WideIntegers, CrossTheWidthsBothWays) {
    const i128 top = (static_cast<i128>(1) << 126) - 1;
    const i128 values[] = {0, 1, -1, INT64_MAX, INT64_MIN, static_cast<i128>(UINT64_MAX), static_cast<i128>(UINT64_MAX) + 1,
                           top, -top, DEN_CAP};
    for (const i128 value : values) {
        i128 back = 0;
        ASSERT_TRUE(to_narrow(to_wide(value), back));
        EXPECT_TRUE(back == value) << static_cast<double>(value);
    }
    EXPECT_EQ(to_wide(static_cast<i128>(UINT64_MAX) + 1), mpz_class("18446744073709551616"));
    EXPECT_EQ(to_wide(-top), -(mpz_class(1) << 126) + 1);
    i128 out = 0;
    EXPECT_FALSE(to_narrow(mpz_class(1) << 126, out));
}

// A child's prime powers are worked out only for the primes of the terms it
// adds; the others, lone cofactors included, are its parent's. Along
// 1 + 1/2 + ... + 1/n they match those worked out afresh, and they are the
// same whether the remainder is carried wide or in 128 bits.
TEST(WideRemainders, GiveTheirChildrenThe128BitPrimePowers) {
    i128 num = 1, den = 1;
    std::vector<DenPower> parent;
    int kept = 0;
    for (ll d = 2; d <= 40; ++d) {
        num = num * d + den;
        den *= d;
        const i128 g = gcd_positive(num, den);
        num /= g;
        den /= g;
        const DistinctPrimes primes = distinct_primes(d);
        std::vector<DenPower> narrow, wide;
        child_factors(parent, primes.primes.data(), primes.count, Remainder{num, den}, narrow);
        child_factors(parent, primes.primes.data(), primes.count, WideRemainder{to_wide(num), to_wide(den)}, wide);
        ASSERT_EQ(narrow.size(), wide.size()) << "d = " << d;
        for (std::size_t i = 0; i < narrow.size(); ++i) {
            const DenPower fresh = den_power(Remainder{num, den}, narrow[i].prime);
            EXPECT_EQ(narrow[i].exp, fresh.exp) << "d = " << d << ", p = " << narrow[i].prime;
            EXPECT_EQ(narrow[i].power, fresh.power) << "d = " << d << ", p = " << narrow[i].prime;
            EXPECT_EQ(narrow[i].lone, fresh.lone) << "d = " << d << ", p = " << narrow[i].prime;
            EXPECT_NE(narrow[i].lone, 0) << "d = " << d << ", p = " << narrow[i].prime;
            EXPECT_EQ(wide[i].prime, narrow[i].prime) << "d = " << d;
            EXPECT_EQ(wide[i].power, narrow[i].power) << "d = " << d;
            EXPECT_EQ(wide[i].lone, narrow[i].lone) << "d = " << d;
            kept += d % narrow[i].prime != 0;
        }
        parent = narrow;
    }
    EXPECT_GT(kept, 100);
}

// Searches a/b in 128 bits, then with denominators above 2^48 carried
// wide, and expects the same outcome and list; adds the wide nodes it
// visited.
void expect_same_when_wide(ll a, ll b, long long& wide_nodes) {
    SearchControl wide;
    SearchStats stats;
    wide.narrow_bits = 48;
    wide.stats = &stats;
    EXPECT_TRUE(same_choice(a, b, {}, wide, std::chrono::minutes(2))) << fraction(a, b);
    wide_nodes += stats.wide_nodes;
}

TEST(WideRemainders, ChooseWhatThe128BitSearchChooses) {
    long long wide_nodes = 0;
    // Long representations, whose first terms leave wide denominators.
    const std::pair<ll, ll> fractions[] = {{4, 1}, {29, 7}, {15, 4}, {19, 5}, {27, 7}, {31, 8}};
    for (const auto& [a, b] : fractions) expect_same_when_wide(a, b, wide_nodes);
    // Starting wide: denominators above 2^48 from the outset, each the sum of
    // three unit fractions (1/9999991 + 1/9999973 + 1/30030, 1/9999991 +
    // 1/9999974 + 1/60060, 1/1000003 + 1/1000033 + 1/510510).
    const std::pair<ll, ll> large[] = {{100600238919163, 3002989189207297290},
                                       {50600423949067, 3002989489507027020},
                                       {2021074378459, 510528378410540490}};
    for (const auto& [a, b] : large) expect_same_when_wide(a, b, wide_nodes);
    EXPECT_GT(wide_nodes, 1000) << "the wide path was hardly used";
}

// sum 1/d over dens == a/b, exactly.
bool sums_to(const Dens& dens, ll a, ll b) {
    mpq_class sum = 0;
    for (const ll d : dens) sum += mpq_class(1, d);
    return sum == mpq_class(a, b);
}

TEST(Integers, GetTheirKnownRepresentations) {
    const std::pair<ll, Dens> known[] = {
        {1, {1}},
        {2, {1, 2, 3, 6}},
        {3, {1, 2, 3, 4, 5, 6, 8, 9, 10, 15, 18, 20, 24}},
    };
    for (const auto& [n, dens] : known) {
        const SearchResult result = search_best(n, 1);
        EXPECT_EQ(result.best.dens, dens) << n;
        EXPECT_TRUE(sums_to(result.best.dens, n, 1)) << n;
        // The reference search, written straight from the definition, agrees.
        EXPECT_EQ(plain::best_representation(n, 1), dens) << n;
    }
}

TEST(Integers, FourComesOutTheSameByTwoMethods) {
    // 1 + 1/2 + ... + 1/30 < 4, so at least 31 terms; 31 and 32 have no
    // representation within 10^7.
    const Dens four = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,    16,     17,
                       18, 19, 20, 21, 22, 23, 24, 26, 28, 30, 32, 33, 35, 38, 10920, 1188640};
    EXPECT_TRUE(sums_to(four, 4, 1));
    EXPECT_EQ(search_best(4, 1).best.dens, four);
    // The other method: none of the shortcuts (no rules of carrying, no
    // splits on primes), every remainder above 2^48 carried wide, so that
    // the answer rests on the plain bounds and the closed forms for the last
    // terms alone.
    SearchControl bare;
    SearchStats stats;
    bare.carry_rules = false;
    bare.split_on_primes = false;
    bare.narrow_bits = 48;
    bare.stats = &stats;
    EXPECT_EQ(search_best(4, 1, bare).best.dens, four);
    EXPECT_GT(stats.wide_nodes, 100000) << "the wide path was hardly used";
}

}  // namespace
}  // namespace egyptian
