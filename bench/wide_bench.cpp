// The wide path's step, subtracting 1/d from a remainder of 120 to 260 bits
// and sizing the result, in GMP's mpz_class (what the program uses) and in
// Boost.Multiprecision's cpp_int: the measurement behind the choice of GMP.
// Built only where Boost's headers are installed.

#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using boost::multiprecision::cpp_int;

// Remainders like those of long representations: denominators that are
// products of small numbers, numerators a little below den / 100.
std::vector<std::pair<std::string, std::string>> remainders() {
    std::mt19937_64 draws(1);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::size_t bits : {120u, 160u, 200u, 260u})
        for (int i = 0; i < 200; ++i) {
            mpz_class den = 1;
            while (mpz_sizeinbase(den.get_mpz_t(), 2) < bits) den *= static_cast<long>(2 + draws() % 90);
            const mpz_class num = den / static_cast<long>(50 + draws() % 50) - 1;
            out.emplace_back(num.get_str(), den.get_str());
        }
    return out;
}

unsigned long mod(const mpz_class& a, unsigned long d) { return mpz_fdiv_ui(a.get_mpz_t(), d); }
unsigned long mod(const cpp_int& a, unsigned long d) { return static_cast<unsigned long>(a % d); }
void divide_exactly(mpz_class& out, const mpz_class& a, unsigned long d) { mpz_divexact_ui(out.get_mpz_t(), a.get_mpz_t(), d); }
void divide_exactly(cpp_int& out, const cpp_int& a, unsigned long d) { out = a / d; }
double log2_of(const mpz_class& a) {
    long exp = 0;
    const double mantissa = mpz_get_d_2exp(&exp, a.get_mpz_t());
    return std::log2(mantissa) + static_cast<double>(exp);
}
double log2_of(const cpp_int& a) {
    const auto top = static_cast<long>(msb(a));
    const long shift = top > 52 ? top - 52 : 0;
    return std::log2(static_cast<cpp_int>(a >> shift).convert_to<double>()) + static_cast<double>(shift);
}

// num/den - 1/d in lowest terms as the search forms it, for d = 110..159.
template <typename Integer>
void subtract_steps(benchmark::State& state) {
    std::vector<std::pair<Integer, Integer>> rems;
    for (const auto& [num, den] : remainders()) rems.emplace_back(Integer(num), Integer(den));
    double sink = 0;
    for (auto _ : state) {
        for (const auto& [num, den] : rems)
            for (long d = 110; d < 160; ++d) {
                const Integer new_num = num * d - den;
                const long g1 = std::gcd(static_cast<long>(mod(den, static_cast<unsigned long>(d))), d);
                long g = g1;
                if (g1 > 1) {
                    const auto square = static_cast<unsigned long>(g1 * g1);
                    g = std::gcd(static_cast<long>(mod(new_num, square)), static_cast<long>(square));
                }
                Integer out_num, out_den;
                divide_exactly(out_num, new_num, static_cast<unsigned long>(g));
                divide_exactly(out_den, den, static_cast<unsigned long>(g1));
                out_den *= d / (g / g1);
                sink += log2_of(out_den) - log2_of(out_num);
            }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rems.size()) * 50);
}

BENCHMARK(subtract_steps<mpz_class>)->Name("step/gmp_mpz_class")->Unit(benchmark::kMillisecond);
BENCHMARK(subtract_steps<cpp_int>)->Name("step/boost_cpp_int")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
