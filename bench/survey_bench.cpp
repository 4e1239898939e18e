// Runs the program on seeded random fractions, a batch per decade of the
// denominator, and prints one row per family and decade: how many runs were
// answered within 0.1 s, 1 s and 10 s, how many hit the cap, the slowest
// input and the largest peak memory.
//
//   survey_bench [--per-decade N] [--seed S] [--cap S] [--from-decade E] [--to-decade E]
//                [--primes N] [--program PATH] [--verbose]
//
// Families: "uniform" draws a uniformly from 1..b-1, "small" from 2..9; b is
// uniform in [10^E, 10^(E+1)) and a pair is drawn again until gcd(a, b) = 1.
// Each (family, decade) has its own generator seeded from S, the family and
// E, so a narrower or shorter survey draws the same leading inputs as the
// full one, on any standard library. A last row, "2/p", sweeps 2/p over
// primes spread evenly in log scale from 100 to 10^7.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

struct Options {
    int per_decade = 12;
    std::uint64_t seed = 1;
    double cap = 60;
    int from_decade = 2;
    int to_decade = 6;
    int primes = 240;  // for the 2/p sweep
    std::string program = EGYPTIAN_PROGRAM;
    bool verbose = false;
};

// Past 10^7, the largest denominator allowed, a survey says little more.
constexpr int max_decade = 6;

struct Family {
    const char* name;
    std::int64_t min_a, max_a;  // max_a = 0: up to b - 1
};
constexpr Family families[] = {{"uniform", 1, 0}, {"small", 2, 9}};

// Uniform in [0, n). The modular reduction is written out, and the top
// partial block of 2^64 rejected, because std::uniform_int_distribution
// gives different values on different standard libraries.
std::uint64_t below(std::mt19937_64& random, std::uint64_t n) {
    const std::uint64_t rejected = (0 - n) % n;  // 2^64 mod n
    std::uint64_t x = random();
    while (x < rejected) x = random();
    return x % n;
}

std::int64_t between(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(below(random, static_cast<std::uint64_t>(high - low) + 1));
}

std::int64_t power_of_ten(int e) {
    std::int64_t p = 1;
    while (e-- > 0) p *= 10;
    return p;
}

struct Fraction {
    std::int64_t a, b;
};

std::vector<Fraction> draw(const Options& options, int family, int decade) {
    // std::seed_seq and std::mt19937_64 are defined to the bit by the standard.
    std::seed_seq seq{static_cast<std::uint32_t>(options.seed), static_cast<std::uint32_t>(options.seed >> 32),
                      static_cast<std::uint32_t>(family), static_cast<std::uint32_t>(decade)};
    std::mt19937_64 random(seq);
    const Family& f = families[family];
    const std::int64_t low = power_of_ten(decade), high = power_of_ten(decade + 1) - 1;
    std::vector<Fraction> fractions;
    while (static_cast<int>(fractions.size()) < options.per_decade) {
        const std::int64_t b = between(random, low, high);
        const std::int64_t a = between(random, f.min_a, f.max_a == 0 ? b - 1 : std::min(f.max_a, b - 1));
        if (std::gcd(a, b) == 1) fractions.push_back({a, b});
    }
    return fractions;
}

// Primes spread evenly in log scale over [100, 10^7]: the smallest prime at
// or above each of `count` points, without repeats.
bool is_prime(std::int64_t n) {
    if (n < 2) return false;
    for (std::int64_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

std::vector<Fraction> two_over_primes(int count) {
    std::vector<Fraction> fractions;
    for (int i = 0; i < count; ++i) {
        const double exponent = 2.0 + 5.0 * i / std::max(1, count - 1);
        auto n = static_cast<std::int64_t>(std::pow(10.0, exponent));
        while (!is_prime(n)) --n;  // at or below the point, so 10^7 stays in range
        if (fractions.empty() || fractions.back().b != n) fractions.push_back({2, n});
    }
    return fractions;
}

enum class Outcome { found, none, capped, other };

Outcome outcome_of(const ProgramRun& run) {
    if (run.timed_out) return Outcome::capped;
    if (run.status == 0) return Outcome::found;
    if (run.status == 1) return Outcome::none;
    return Outcome::other;
}

// What one run said, for --verbose.
std::string answer_of(const ProgramRun& run, double cap) {
    char buffer[64];
    switch (outcome_of(run)) {
        case Outcome::capped:
            std::snprintf(buffer, sizeof buffer, "capped at %g s", cap);
            return buffer;
        case Outcome::none: return "no solution";
        case Outcome::other:
            return run.signal != 0 ? "signal " + std::to_string(run.signal) : "exit " + std::to_string(run.status);
        case Outcome::found: break;
    }
    const auto length = run.out.find("Length: ");
    const auto max_den = run.out.find("Max denominator: ");
    if (length == std::string::npos || max_den == std::string::npos) return "unreadable";
    return std::to_string(std::atoll(run.out.c_str() + length + 8)) + " / " +
           std::to_string(std::atoll(run.out.c_str() + max_den + 17));
}

std::string time_of(const ProgramRun& run, double cap) {
    char buffer[32];
    if (run.timed_out) std::snprintf(buffer, sizeof buffer, "> %g", cap);
    else std::snprintf(buffer, sizeof buffer, "%.3f", run.seconds);
    return buffer;
}

bool read_int(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        long long n = 0;
        if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--per-decade" && has_value) {
            if (!read_int(argv[++i], 1, 1000000, n)) return false;
            options.per_decade = static_cast<int>(n);
        } else if (arg == "--seed" && has_value) {
            char* end = nullptr;
            const char* text = argv[++i];
            options.seed = std::strtoull(text, &end, 10);
            if (end == text || *end != '\0' || *text == '-') return false;
        } else if (arg == "--cap" && has_value) {
            char* end = nullptr;
            const char* text = argv[++i];
            options.cap = std::strtod(text, &end);
            if (end == text || *end != '\0' || !(options.cap > 0)) return false;
        } else if (arg == "--from-decade" && has_value) {
            if (!read_int(argv[++i], 1, max_decade, n)) return false;
            options.from_decade = static_cast<int>(n);
        } else if (arg == "--to-decade" && has_value) {
            if (!read_int(argv[++i], 1, max_decade, n)) return false;
            options.to_decade = static_cast<int>(n);
        } else if (arg == "--primes" && has_value) {
            if (!read_int(argv[++i], 0, 100000, n)) return false;
            options.primes = static_cast<int>(n);
        } else if (arg == "--program" && has_value) {
            options.program = argv[++i];
        } else {
            return false;
        }
    }
    return options.from_decade <= options.to_decade;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(
            "usage: survey_bench [--per-decade N] [--seed S] [--cap S] [--from-decade E] [--to-decade E]\n"
            "                    [--primes N] [--program PATH] [--verbose]\n"
            "  decades E run from 1 to 6: denominators in [10^E, 10^(E+1))\n"
            "  --primes N: the 2/p sweep over N primes up to 10^7 (0: none)\n",
            stderr);
        return 2;
    }
    if (access(options.program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "survey_bench: cannot run %s\n", options.program.c_str());
        return 2;
    }

    std::printf(
        "reproduce: survey_bench --seed %llu --per-decade %d --cap %g --from-decade %d --to-decade %d --primes %d\n",
        static_cast<unsigned long long>(options.seed), options.per_decade, options.cap, options.from_decade,
        options.to_decade, options.primes);
    std::printf("program:   %s\n\n", options.program.c_str());
    // none: answered "no solution"; other: any other status or a signal.
    // Only found and none count as answered.
    std::printf("%-8s %-11s %5s %5s %7s %5s %6s %7s %6s  %-17s %9s %9s\n", "family", "b in", "runs", "none",
                "<=0.1s", "<=1s", "<=10s", "capped", "other", "slowest", "time s", "peak MiB");
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    long overall_peak_kib = 0;
    int overall_capped = 0;
    auto survey = [&](const char* name, const std::string& label, const std::vector<Fraction>& fractions) {
        int none = 0, within[3] = {0, 0, 0}, capped = 0, other = 0;
        long peak_kib = 0;
        ProgramRun slowest;
        std::string slowest_input;
        for (const Fraction& f : fractions) {
            RunOptions run_options;
            run_options.args = {std::to_string(f.a), std::to_string(f.b)};
            run_options.timeout_seconds = options.cap;
            const ProgramRun run = run_program(options.program, "", run_options);
            const std::string input = std::to_string(f.a) + "/" + std::to_string(f.b);

            const Outcome outcome = outcome_of(run);
            if (outcome == Outcome::found || outcome == Outcome::none) {
                const double limits[3] = {0.1, 1.0, 10.0};
                for (int i = 0; i < 3; ++i) within[i] += run.seconds <= limits[i];
            }
            none += outcome == Outcome::none;
            capped += outcome == Outcome::capped;
            other += outcome == Outcome::other;
            peak_kib = std::max(peak_kib, run.peak_kib);
            if (slowest_input.empty() || run.seconds > slowest.seconds) {
                slowest = run;
                slowest_input = input;
            }
            if (options.verbose) {
                std::printf("  %-8s %-17s %-24s %9s %9.1f\n", name, input.c_str(), answer_of(run, options.cap).c_str(),
                            time_of(run, options.cap).c_str(), run.peak_kib / 1024.0);
                std::fflush(stdout);
            }
        }
        overall_peak_kib = std::max(overall_peak_kib, peak_kib);
        overall_capped += capped;

        const int runs = static_cast<int>(fractions.size());
        char shares[3][16];
        for (int i = 0; i < 3; ++i)
            std::snprintf(shares[i], sizeof shares[i], "%.0f%%", runs == 0 ? 0.0 : 100.0 * within[i] / runs);
        std::printf("%-8s %-11s %5d %5d %7s %5s %6s %7d %6d  %-17s %9s %9.1f\n", name, label.c_str(), runs, none,
                    shares[0], shares[1], shares[2], capped, other, slowest_input.c_str(),
                    time_of(slowest, options.cap).c_str(), peak_kib / 1024.0);
        std::fflush(stdout);
    };
    for (int family = 0; family < static_cast<int>(std::size(families)); ++family) {
        for (int decade = options.from_decade; decade <= options.to_decade; ++decade) {
            const std::string decades = "10^" + std::to_string(decade) + "..10^" + std::to_string(decade + 1);
            survey(families[family].name, decades, draw(options, family, decade));
        }
    }
    if (options.primes > 0) survey("2/p", "10^2..10^7", two_over_primes(options.primes));
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\nlargest peak memory: %.1f MiB; capped runs: %d; total wall time: %.1f s\n",
                overall_peak_kib / 1024.0, overall_capped, total);
    return 0;
}
