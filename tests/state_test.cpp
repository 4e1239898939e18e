/*
 * Checks the sign, zero and 64-bit edge behaviour of gcd and reduce through tables of cases, then
 * the State value type. The two tables belong together, since the sign gcd returns decides the
 * signs reduce leaves.
 */
#include "solver/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace egyptian {
namespace {

struct GcdCase {
    ll a, b, expected;
};

TEST(Gcd, FollowsTheTruncatingRemainder) {
    // For 4, -6 the remainders run 4, -2, 0, so the result is -2.
    const GcdCase cases[] = {
        {12, 18, 6}, {7, 0, 7}, {0, 7, 7}, {18, 12, 6},
        // The sign comes from the last nonzero remainder: no absolute value.
        {4, -6, -2}, {3, -4, -1}, {1, -3, 1}, {-12, 0, -12},
        {INT64_MIN, -1, -1}, {INT64_MIN, INT64_MIN, INT64_MIN}, {INT64_MAX, INT64_MIN, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(gcd(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

struct ReduceCase {
    ll n, d;
    // Wider than the inputs because negating INT64_MIN gives 2^63, one past INT64_MAX.
    i128 num, den;
};

TEST(Reduce, RemovesTheCommonFactorKeepingTheSignRule) {
    const i128 two_63 = static_cast<i128>(1) << 63;
    // A negative denominator survives when the gcd is positive: 1/-3 has gcd 1 and stays, while
    // 3/-4 has gcd -1 and becomes -3/4.
    const ReduceCase cases[] = {
        {6, 14, 3, 7}, {0, 40, 0, 1}, {-4, 6, -2, 3}, {5, 0, 1, 0}, {0, -5, 0, 1},
        {3, -4, -3, 4}, {-3, -4, 3, 4}, {-1, -2, -1, -2}, {1, -3, 1, -3}, {-4, -5, 4, 5},
        {4, 10, 2, 5}, {0, 0, 0, 0},
        // Quotients that leave the 64-bit range are still exact.
        {INT64_MIN, -3, two_63, 3}, {-5, INT64_MIN, 5, two_63}, {INT64_MIN, 1, -two_63, 1},
        {INT64_MIN, INT64_MIN, 1, 1}, {INT64_MAX, INT64_MAX, 1, 1},
    };
    for (const auto& c : cases) {
        const auto [num, den] = reduce(c.n, c.d);
        // Standard streams cannot print 128-bit integers, hence the casts, which may round; the
        // comparison itself is exact.
        EXPECT_TRUE(num == c.num && den == c.den) << "reduce(" << c.n << ", " << c.d << ") = ("
                                                  << static_cast<long double>(num) << ", "
                                                  << static_cast<long double>(den) << ")";
    }
}

TEST(State, MaxDenIsTheLargestChosenDenominator) {
    // With nothing chosen yet the maximum is 0, below any positive denominator.
    EXPECT_EQ((State{1, 2, {}}).max_den(), 0);
    EXPECT_EQ((State{0, 1, {2, 5, 10}}).max_den(), 10);
    EXPECT_EQ((State{0, 1, {1}}).max_den(), 1);
}

TEST(State, CopiesOwnTheirDenominators) {
    const State original{3, 10, {2}};
    State copy = original;
    // Storage shared between the two would make this append show up in original.
    copy.dens.push_back(4);
    EXPECT_EQ(original.dens, std::vector<ll>{2});
    EXPECT_EQ(copy.dens, (std::vector<ll>{2, 4}));
}

}  // namespace
}  // namespace egyptian
