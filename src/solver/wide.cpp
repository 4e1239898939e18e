#include "solver/wide.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "solver/carry.hpp"

namespace egyptian {

namespace {

// The logarithms compared here are of exact integers, each found to within
// 1e-12 (a sum of at most 101 terms of at most 24 each, every one within a
// relative 2^-52): a margin far above that, in favour of keeping a branch.
constexpr double LOG_MARGIN = 1e-9;

double log2_of(const mpz_class& n) {
    long exp = 0;
    const double mantissa = mpz_get_d_2exp(&exp, n.get_mpz_t());
    return std::log2(mantissa) + static_cast<double>(exp);
}

// Appends n > 0 to a key exactly: its length in bytes, then the bytes.
void append_exact(std::string& key, const mpz_class& n) {
    std::size_t size = (mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8;
    const std::size_t at = key.size();
    key.append(sizeof size, '\0');
    std::memcpy(key.data() + at, &size, sizeof size);
    key.append(size, '\0');
    mpz_export(key.data() + at + sizeof size, &size, 1, 1, 0, 0, n.get_mpz_t());
}

// num/den for positive num and den of any size, to within a relative 1e-15.
double ratio(const mpz_class& num, const mpz_class& den) {
    long num_exp = 0, den_exp = 0;
    const double num_mantissa = mpz_get_d_2exp(&num_exp, num.get_mpz_t());
    const double den_mantissa = mpz_get_d_2exp(&den_exp, den.get_mpz_t());
    return std::ldexp(num_mantissa / den_mantissa, static_cast<int>(num_exp - den_exp));
}

ll at_most_max_d(const mpz_class& n) { return mpz_cmp_si(n.get_mpz_t(), MAX_D) > 0 ? MAX_D : n.get_si(); }

// log2 of cap[j] * ... * cap[terms]: what terms j.. can carry, uncapped.
double log2_carry(const TermCaps& caps, int j) {
    double sum = 0.0;
    for (int i = j; i <= caps.terms; ++i) sum += std::log2(static_cast<double>(caps.cap[i]));
    return sum;
}

RangeFacts facts_of(const Search& search, const WideRemainder& rem, int terms) {
    RangeFacts facts;
    facts.value = ratio(rem.num, rem.den);
    facts.den_over_num = at_most_max_d(rem.den / rem.num);
    facts.first_by_bound = bound_first(search, facts.value, terms);
    facts.reach = at_most_max_d(terms * rem.den / rem.num);
    const mpz_class sure = 2 * terms * rem.den - (terms - 1) * rem.num;
    facts.sure = sgn(sure) <= 0 ? 0 : at_most_max_d(sure / (2 * rem.num));
    return facts;
}

// num/den - 1/d in lowest terms, for 1/d < num/den and g1 = gcd(den, d), by
// the argument of subtract_unit.
WideRemainder subtract_unit(const mpz_class& num, const mpz_class& den, ll d, ll g1) {
    WideRemainder out;
    const mpz_class new_num = num * d - den;
    ll g = g1;
    if (g1 > 1) {
        const auto square = static_cast<unsigned long>(g1) * static_cast<unsigned long>(g1);
        g = static_cast<ll>(gcd_positive(static_cast<i128>(mpz_fdiv_ui(new_num.get_mpz_t(), square)), square));
    }
    mpz_divexact_ui(out.num.get_mpz_t(), new_num.get_mpz_t(), static_cast<unsigned long>(g));
    mpz_divexact_ui(out.den.get_mpz_t(), den.get_mpz_t(), static_cast<unsigned long>(g1));
    out.den *= d / (g / g1);
    return out;
}

ll gcd_with(const mpz_class& den, ll d) {
    return static_cast<ll>(gcd_positive(static_cast<i128>(mpz_fdiv_ui(den.get_mpz_t(), static_cast<unsigned long>(d))), d));
}

// Searches the child `child` of the node at `depth`, reached by the next
// term d: in 128 bits when its denominator is back within search.den_cap.
void search_child(Search& search, const WideRemainder& child, int depth, ll d) {
    const int child_steps = search.limit - depth - 1;
    i128 num = 0, den = 0;
    const bool narrow = to_narrow(child.den, den) && den <= search.den_cap && to_narrow(child.num, num);
    // The closed forms for the last terms take only what fits in 128 bits,
    // and no wider remainder can be cancelled by two terms.
    if (!narrow && child_steps < 3) return;
    if (child_steps >= 3) {
        const DistinctPrimes primes = distinct_primes(d);
        std::vector<DenPower>& out = search.den_factors[static_cast<std::size_t>(depth) + 1];
        if (narrow) child_factors(search.den_factors[depth], primes.primes.data(), primes.count, Remainder{num, den}, out);
        else child_factors(search.den_factors[depth], primes.primes.data(), primes.count, child, out);
    }
    search.path.push_back(d);
    if (narrow) dfs(search, Remainder{num, den}, depth + 1);
    else dfs_wide(search, child, depth + 1);
    search.path.pop_back();
    search.path_primes.truncate(search.path.size());
}

// log2 of what the terms after a next term d can carry (minus infinity when
// they leave no room).
double log2_carried_after(const Search& search, const WideRemainder& rem, int terms_after, ll d) {
    const double value = ratio(rem.num * d - rem.den, rem.den * d);
    TermCaps caps;
    if (!term_caps(search.bound, d, value, terms_after, caps)) return -std::numeric_limits<double>::infinity();
    return log2_carry(caps, 1);
}

// scan_next_term for a wide remainder: each admissible next term, skipping
// those whose child the terms after them cannot carry (the child's
// denominator is at least (den/g)(d/g) for g = gcd(den, d)).
void scan_wide(Search& search, const WideRemainder& rem, int depth) {
    const int rem_steps = search.limit - depth;
    Candidates next = next_range(search, depth, facts_of(search, rem, rem_steps));
    const double log_den = log2_of(rem.den);
    for (ll d = next.first; d <= next.last; ++d) {
        if (!admissible(search, d)) continue;
        const ll g1 = gcd_with(rem.den, d);
        const double least = log_den + std::log2(static_cast<double>(d)) - 2 * std::log2(static_cast<double>(g1));
        if (search.carry_rules && least > log2_carried_after(search, rem, rem_steps - 1, d) + LOG_MARGIN) continue;
        const ll bound_before = search.bound;
        search_child(search, subtract_unit(rem.num, rem.den, d, g1), depth, d);
        if (search.stopped || search.branch_settled) return;
        // A better solution tightens both ends of the range.
        if (search.bound != bound_before) {
            next = next_range(search, depth, facts_of(search, rem, rem_steps));
            d = std::max(d, next.first - 1);
        }
    }
}

}  // namespace

mpz_class to_wide(i128 value) {
    const u128 magnitude = value < 0 ? -static_cast<u128>(value) : static_cast<u128>(value);
    const std::uint64_t limbs[2] = {static_cast<std::uint64_t>(magnitude), static_cast<std::uint64_t>(magnitude >> 64)};
    mpz_class out;
    mpz_import(out.get_mpz_t(), 2, -1, sizeof(std::uint64_t), 0, 0, limbs);
    if (value < 0) out = -out;
    return out;
}

bool to_narrow(const mpz_class& value, i128& out) {
    if (mpz_sizeinbase(value.get_mpz_t(), 2) > 126) return false;
    std::uint64_t limbs[2] = {0, 0};
    std::size_t count = 0;
    mpz_export(limbs, &count, -1, sizeof(std::uint64_t), 0, 0, value.get_mpz_t());
    const auto magnitude = static_cast<i128>(static_cast<u128>(limbs[1]) << 64 | limbs[0]);
    out = sgn(value) < 0 ? -magnitude : magnitude;
    return true;
}

void child_factors(const std::vector<DenPower>& parent, const ll* added, int added_count, const WideRemainder& child,
                   std::vector<DenPower>& out) {
    // As den_power, in GMP.
    auto power_of = [&](ll p) {
        mpz_class rest, prime = p;
        DenPower f{p, static_cast<int>(mpz_remove(rest.get_mpz_t(), child.den.get_mpz_t(), prime.get_mpz_t())), 1};
        for (int k = 0; k < f.exp; ++k) f.power *= p;
        if (f.exp != 0 && sgn(child.num) > 0)
            f.lone = lone_cofactor(static_cast<ll>(mpz_fdiv_ui(child.num.get_mpz_t(), static_cast<unsigned long>(p))),
                                   static_cast<ll>(mpz_fdiv_ui(rest.get_mpz_t(), static_cast<unsigned long>(p))), p);
        return f;
    };
    child_factors_with(parent, added, added_count, power_of, out);
}

WideRemainder wide_rest_of_set(const Remainder& rem, ll power, const std::vector<ll>& ks) {
    mpq_class rest(to_wide(rem.num), to_wide(rem.den));
    for (const ll k : ks) rest -= mpq_class(1, mpz_class(power) * k);
    rest.canonicalize();
    return {rest.get_num(), rest.get_den()};
}

void search_wide_child(Search& search, const Remainder& rem, int depth, ll d) {
    const mpz_class num = to_wide(rem.num), den = to_wide(rem.den);
    search_child(search, subtract_unit(num, den, d, static_cast<ll>(gcd_positive(mod_small(rem.den, d), d))), depth, d);
}

void dfs_wide(Search& search, const WideRemainder& rem, int depth) {
    const int rem_steps = search.limit - depth;
    count_node(search, rem_steps);
    ++search.stats.wide_nodes;
    if (should_stop(search) || search.branch_settled) return;
    if (rem_steps < 3) return;
    // The terms still to come must carry the denominator (carry.hpp), or
    // without those rules at least fit under the bound's largest values.
    TermCaps caps;
    if (!search.carry_rules) {
        caps.terms = rem_steps;
        for (int j = 1; j <= rem_steps; ++j) caps.cap[j] = search.bound - (rem_steps - j);
        if (caps.cap[1] <= prev_den(search) || log2_of(rem.den) > log2_carry(caps, 1) + LOG_MARGIN) return;
    } else if (!term_caps(search.bound, prev_den(search), ratio(rem.num, rem.den), rem_steps, caps) ||
               log2_of(rem.den) > log2_carry(caps, 1) + LOG_MARGIN ||
               !least_holders(search.den_factors[depth], prev_den(search), caps.cap[rem_steps], search.least_holders) ||
               !prime_powers_fit(caps, search.den_factors[depth], search.least_holders)) {
        return;
    }
    if (at_share(search, rem_steps)) {
        std::string key = subtree_key(depth, prev_den(search));
        key.push_back('w');
        append_exact(key, rem.num);
        append_exact(key, rem.den);
        if (!takes_subtree(search, std::move(key))) return;
    }
    scan_wide(search, rem, depth);
}

}  // namespace egyptian
