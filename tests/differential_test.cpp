// The program against the plain reference search: the same standard output
// and exit status, fraction by fraction.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "instances.hpp"
#include "run_program.hpp"

namespace {

struct Fraction {
    long long a, b;
};

std::string input_of(Fraction f) { return std::to_string(f.a) + " " + std::to_string(f.b) + "\n"; }

// Compares the two programs on f; false when the reference did not finish in
// `timeout` seconds, so nothing could be compared.
bool same_as_plain(Fraction f, double timeout) {
    const ProgramRun plain = run_program(PLAIN_PROGRAM, input_of(f), timeout);
    if (plain.timed_out) return false;
    EXPECT_EQ(plain.status == 0 || plain.status == 1, true) << "reference failed on " << f.a << "/" << f.b << ": " << plain.err;
    const ProgramRun fast = run_program(EGYPTIAN_PROGRAM, input_of(f), timeout);
    EXPECT_EQ(fast.out, plain.out) << f.a << "/" << f.b;
    EXPECT_EQ(fast.status, plain.status) << f.a << "/" << f.b;
    return true;
}

// Every a/b with 1 <= a < b, for b in one slice of 2..60, so that slices run
// side by side.
class EveryProperFraction : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EveryProperFraction, MatchesThePlainSearch) {
    const auto [low, high] = GetParam();
    for (long long b = low; b <= high; ++b)
        for (long long a = 1; a < b; ++a) EXPECT_TRUE(same_as_plain({a, b}, 120)) << "reference timed out on " << a << "/" << b;
}

INSTANTIATE_TEST_SUITE_P(Denominators, EveryProperFraction,
                         testing::Values(std::pair{2, 30}, std::pair{31, 40}, std::pair{41, 48}, std::pair{49, 54},
                                         std::pair{55, 60}));

TEST(Differential, MatchesThePlainSearchOnARandomSample) {
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<long long> den(61, 400);
    int compared = 0;
    const int sample = 60;
    for (int i = 0; i < sample; ++i) {
        const long long b = den(random);
        const long long a = std::uniform_int_distribution<long long>(1, b - 1)(random);
        compared += same_as_plain({a, b}, 20) ? 1 : 0;
    }
    // A few fractions of five or six terms may keep the reference busy; the
    // rest must be compared.
    EXPECT_GE(compared, sample * 3 / 4);
}

TEST(Differential, MatchesThePlainSearchAboveOne) {
    for (long long b = 1; b <= 6; ++b)
        for (long long a = b + 1; a <= 2 * b + b / 2; ++a) EXPECT_TRUE(same_as_plain({a, b}, 120)) << a << "/" << b;
}

TEST(Differential, MatchesThePlainSearchOnLongRepresentations) {
    // Values from 2 to near 4, of 6 to 27 terms, whose chosen lists the
    // reference still finds within seconds (it does not finish 4/1).
    const Fraction fractions[] = {{7, 3}, {5, 2}, {8, 3}, {11, 4}, {3, 1}, {13, 4}, {10, 3},
                                  {17, 5}, {7, 2}, {11, 3}, {19, 5}, {15, 4}};
    for (const Fraction& f : fractions) EXPECT_TRUE(same_as_plain(f, 120)) << "reference timed out on " << f.a << "/" << f.b;
}

TEST(Differential, MatchesThePlainSearchOnTheMediumBenchmarkInstances) {
    int medium = 0;
    for (const Instance& instance : read_instances(INSTANCES_FILE)) {
        if (instance.tag != "medium") continue;
        ++medium;
        EXPECT_TRUE(same_as_plain({instance.a, instance.b}, 300)) << "reference timed out on " << instance.a << "/" << instance.b;
    }
    EXPECT_GT(medium, 0) << "no medium instances read from " << INSTANCES_FILE;
}

}  // namespace
