// The integer helpers that stand in for 128-bit divisions must agree with
// them exactly, at the edges of the range above all.

#include "solver/number_theory.hpp"

#include <gtest/gtest.h>

#include <random>

#include "solver/limits.hpp"

namespace egyptian {
namespace {

constexpr i128 TOP = (static_cast<i128>(1) << 126) - 1;

TEST(NumberTheory, DivideSmallAgreesWithDivision) {
    std::mt19937_64 draws(11);
    const ll divisors[] = {1, 2, 3, 7, 65537, 4294967291};  // the last: the largest prime below 2^32
    const i128 edges[] = {0, 1, static_cast<i128>(UINT64_MAX), static_cast<i128>(UINT64_MAX) + 1, TOP, DEN_CAP};
    for (const ll p : divisors) {
        auto check = [&](i128 n) {
            ll rest = -1;
            const i128 quotient = divide_small(n, p, rest);
            EXPECT_TRUE(quotient == n / p && rest == n % p) << static_cast<double>(n) << " / " << p;
            EXPECT_EQ(mod_small(n, p), rest);
        };
        for (const i128 n : edges) check(n);
        for (int i = 0; i < 1000; ++i) check((static_cast<i128>(draws()) << 62 | draws()) & TOP);
    }
}

TEST(NumberTheory, QuotientAtMostIsTheExactCappedQuotient) {
    std::mt19937_64 draws(12);
    auto check = [](i128 n, i128 d, ll cap) {
        const i128 exact = n / d;
        EXPECT_EQ(quotient_at_most(n, d, cap), static_cast<ll>(exact < cap ? exact : cap))
            << static_cast<double>(n) << " / " << static_cast<double>(d);
    };
    // Quotients a rounding away from a whole number, either side of it.
    for (const i128 d : {static_cast<i128>(3), static_cast<i128>(1) << 100, TOP / 9999991})
        for (const ll k : {0LL, 1LL, 9999990LL, 9999991LL, 10000000LL, 10000001LL})
            for (const i128 delta : {-1, 0, 1})
                if (k * d + delta >= 0) check(k * d + delta, d, 10'000'000);
    check(TOP, 1, 10'000'000);
    check(TOP, TOP, 10'000'000);
    // Divisors below 2^100 keep n = d * q + r, with q below 2^25, inside the range.
    for (int i = 0; i < 10000; ++i) {
        const i128 d = 1 + ((static_cast<i128>(draws()) << 40 | draws()) % (static_cast<i128>(1) << (draws() % 100)));
        const i128 n = d * static_cast<i128>(draws() % 20'000'000) + static_cast<i128>(draws()) % d;
        check(n, d, 10'000'000);
    }
}

TEST(NumberTheory, TimesAtMostCapsInsteadOfOverflowing) {
    EXPECT_TRUE(times_at_most(TOP, TOP, DEN_CAP) == DEN_CAP);
    EXPECT_TRUE(times_at_most(DEN_CAP, 10'000'000, DEN_CAP + 1) == DEN_CAP + 1);
    EXPECT_TRUE(times_at_most(DEN_CAP / 4, 3, DEN_CAP) == 3 * (DEN_CAP / 4));
    EXPECT_TRUE(times_at_most(0, TOP, 5) == 0);
}

}  // namespace
}  // namespace egyptian
