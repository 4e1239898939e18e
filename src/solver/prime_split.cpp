#include "solver/prime_split.hpp"

#include "solver/carry.hpp"
#include "solver/wide.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace egyptian {

namespace {

// Relative margin for the floating-point caps on a set's reciprocal sum; the
// exact check follows, so it only has to admit every set that may fit.
constexpr double MARGIN = 1e-12;

// The buffers each open split keeps in search.buffers: the multiples, their
// inverses, the residue table, the pair table's buckets and pairs (or,
// with three terms left and a lone term, the sets of one and of two), and
// the table of 4-element sets' buckets and sets.
constexpr std::size_t BUFFERS_PER_SPLIT = 7;

// Whether a split over n multiples whose sets have at most `largest_set`
// elements builds the table of pairs: only when sets of three or more
// elements are possible, and the table (n^2/2 pairs) stays small.
bool uses_pairs(ll n, int largest_set) { return largest_set >= 3 && n >= 3 && n <= PAIR_TABLE_MULTIPLES; }

// The prime power to split on, and how many multiples of p^e are in reach.
// With zero_sum, power is a higher power of p, whose multiples must cancel
// among themselves, p^e being the power that exactly divides the denominator.
struct Choice {
    ll prime = 0;
    ll power = 0;
    ll count = 0;
    bool zero_sum = false;
};

bool is_settled(const Search& search, ll power) {
    return std::find(search.settled.begin(), search.settled.end(), power) != search.settled.end();
}

enum class Verdict { none, split, empty };

// Looks at each prime power p^e exactly dividing the remainder's denominator.
// Some term must be a multiple of p^e; when none can be, the node is empty.
// A prime qualifies for a split when no multiple of p^(e+1) is still open, or
// when the open ones are very few; the one with the fewest multiples of p^e
// in reach is chosen.
Verdict choose(Search& search, const Remainder& rem, int depth, Choice& choice) {
    const ll prev = prev_den(search);
    const ll bound = search.bound;
    bool empty = false;
    // A prime p with p^3 <= bound qualifies only with a high power in the
    // denominator, and has many multiples at the next power down; it is
    // left to the plain scan unless that power has few (below). Above that,
    // a term has at most two such primes.
    ll least = static_cast<ll>(std::cbrt(static_cast<double>(bound)));
    while (least > 1 && least * least * least > bound) --least;
    while ((least + 1) * (least + 1) * (least + 1) <= bound) ++least;
    ++least;
    auto consider = [&](ll p) {
        if (p == choice.prime || search.required % p == 0 || mod_small(rem.den, p) != 0) return true;
        ll power = p;
        for (i128 rest = rem.den / p; mod_small(rest, p) == 0; rest /= p) {
            if (power > bound / p) {
                empty = true;
                return false;
            }
            power *= p;
        }
        if (power > bound || bound / power <= prev / power) {
            empty = true;
            return false;
        }
        for (const ll settled : search.settled) {
            if (power % settled == 0) {
                empty = true;
                return false;
            }
        }
        // The highest power of p whose multiples are still open. Above p^e,
        // the multiples must cancel among themselves; there are fewer of them
        // than of p^e, so the count of the latter measures the whole split.
        ll top = power;
        while (top <= bound / p && !is_settled(search, top * p)) top *= p;
        ll count = bound / power - prev / power;
        const ll other = search.required / gcd_positive(search.required, power);
        count /= static_cast<ll>(other);
        if (choice.prime == 0 || count < choice.count) choice = {p, top, count, top != power};
        return true;
    };
    each_prime_in_play(search, least, consider);
    // A smaller prime qualifies as well where its power in the denominator
    // is high enough to have few multiples in reach (b = 2^23: one), which
    // tells which of its primes to look at without working out each power.
    // Those multiples are at least (bound - prev) / power - 1, which rules
    // out most powers without a division.
    if (!empty)
        for (const DenPower& f : search.den_factors[static_cast<std::size_t>(depth)])
            if (f.prime < least && bound - prev <= (SMALL_PRIME_MULTIPLES + 1) * f.power &&
                bound / f.power - prev / f.power <= SMALL_PRIME_MULTIPLES && !consider(f.prime))
                break;
    if (empty) return Verdict::empty;
    return choice.prime == 0 ? Verdict::none : Verdict::split;
}

// a/b - c/d in lowest terms (b, d > 0); false when a product overflows.
bool subtract(i128 a, i128 b, i128 c, i128 d, Remainder& out) {
    const i128 g = gcd_positive(b, d);
    const i128 b_g = b / g, d_g = d / g;
    i128 left, right, den;
    if (__builtin_mul_overflow(a, d_g, &left) || __builtin_mul_overflow(c, b_g, &right) ||
        __builtin_mul_overflow(b, d_g, &den))
        return false;
    const i128 num = left - right;
    if (num <= 0) {
        out = {num, den};
        return true;
    }
    const i128 h = gcd_positive(num, den);
    out = {num / h, den / h};
    return true;
}

// sum 1/k over `ks` as a fraction in lowest terms; false on overflow.
bool reciprocal_sum(const std::vector<ll>& ks, Remainder& out) {
    i128 u = 0, w = 1;
    for (const ll k : ks) {
        i128 next_u, next_w;
        if (__builtin_mul_overflow(u, static_cast<i128>(k), &next_u) || __builtin_mul_overflow(w, static_cast<i128>(k), &next_w))
            return false;
        next_u += w;
        const i128 g = gcd_positive(next_u, next_w);
        u = next_u / g;
        w = next_w / g;
    }
    out = {u, w};
    return true;
}

// residue -> indices into the multiples, for the multiple that completes a set.
class ResidueTable {
public:
    ResidueTable(std::vector<ll>& slots, const std::vector<ll>& residues) : slots_(slots), residues_(residues) {
        std::size_t size = 16;
        while (size < 2 * residues.size()) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, -1);
        for (std::size_t i = 0; i < residues.size(); ++i) {
            std::size_t at = slot_of(residues[i]);
            while (slots_[at] >= 0) at = (at + 1) & mask_;
            slots_[at] = static_cast<ll>(i);
        }
    }
    // Calls visit(i) for each index whose residue is r. There can be several
    // when a multiple of p^(e+1) was settled rather than out of reach, as k
    // and k + p then share a residue.
    template <typename Visit>
    void each_index(ll r, Visit&& visit) const {
        for (std::size_t at = slot_of(r); slots_[at] >= 0; at = (at + 1) & mask_) {
            const auto i = static_cast<std::size_t>(slots_[at]);
            if (residues_[i] == r) visit(i);
        }
    }

private:
    std::size_t slot_of(ll r) const { return (static_cast<std::uint64_t>(r) * 0x9E3779B97F4A7C15ull) >> 32 & mask_; }
    std::vector<ll>& slots_;
    const std::vector<ll>& residues_;
    std::size_t mask_;
};

// residue -> pairs of indices i < j into the multiples whose reciprocals add
// up to it: the last two elements of a set in one look-up. Stored as buckets
// by a hash of the residue, each pair packed as i * 2^32 + j.
class PairTable {
public:
    PairTable(std::vector<ll>& starts, std::vector<ll>& pairs, const std::vector<ll>& residues, ll prime)
        : starts_(starts), pairs_(pairs), prime_(prime) {
        const std::size_t n = residues.size();
        std::size_t size = 16;
        while (size < n * (n - 1) / 2) size *= 2;
        mask_ = size - 1;
        starts_.assign(size + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) ++starts_[slot_of(sum_of(residues, i, j)) + 1];
        for (std::size_t b = 0; b < size; ++b) starts_[b + 1] += starts_[b];
        pairs_.resize(static_cast<std::size_t>(starts_[size]));
        // Each bucket's start moves up as it fills, to where the next one
        // starts; shifting them down one place restores the starts.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                pairs_[static_cast<std::size_t>(starts_[slot_of(sum_of(residues, i, j))]++)] = static_cast<ll>(i << 32 | j);
        for (std::size_t b = size; b > 0; --b) starts_[b] = starts_[b - 1];
        starts_[0] = 0;
        residues_ = &residues;
    }
    // Calls visit(i, j) for each pair whose residues add up to r, with i >= from and j < top.
    template <typename Visit>
    void each_pair(ll r, std::size_t from, std::size_t top, Visit&& visit) const {
        const std::size_t b = slot_of(r);
        for (auto at = static_cast<std::size_t>(starts_[b]); at < static_cast<std::size_t>(starts_[b + 1]); ++at) {
            const auto packed = static_cast<std::size_t>(pairs_[at]);
            const std::size_t i = packed >> 32, j = packed & 0xffffffffu;
            if (i >= from && j < top && sum_of(*residues_, i, j) == r) visit(i, j);
        }
    }

private:
    ll sum_of(const std::vector<ll>& residues, std::size_t i, std::size_t j) const {
        const ll sum = residues[i] + residues[j];
        return sum >= prime_ ? sum - prime_ : sum;
    }
    std::size_t slot_of(ll r) const { return (static_cast<std::uint64_t>(r) * 0x9E3779B97F4A7C15ull) >> 32 & mask_; }
    std::vector<ll>& starts_;
    std::vector<ll>& pairs_;
    const std::vector<ll>* residues_ = nullptr;
    ll prime_;
    std::size_t mask_ = 0;
};

// residue -> 4-element sets of indices i < j < k < l into the multiples
// whose reciprocals add up to it, as PairTable: the last four elements of a
// set in one look-up. Each set packed as four 16-bit indices.
class QuadTable {
public:
    QuadTable(std::vector<ll>& starts, std::vector<ll>& sets, const std::vector<ll>& residues, ll prime)
        : starts_(starts), sets_(sets), residues_(residues), prime_(prime) {
        const std::size_t n = residues.size();
        std::size_t size = 16;
        while (size < n * (n - 1) * (n - 2) * (n - 3) / 24) size *= 2;
        mask_ = size - 1;
        starts_.assign(size + 1, 0);
        each_set([&](std::uint64_t, ll r) { ++starts_[slot_of(r) + 1]; });
        for (std::size_t b = 0; b < size; ++b) starts_[b + 1] += starts_[b];
        sets_.resize(static_cast<std::size_t>(starts_[size]));
        each_set([&](std::uint64_t packed, ll r) { sets_[static_cast<std::size_t>(starts_[slot_of(r)]++)] = static_cast<ll>(packed); });
        for (std::size_t b = size; b > 0; --b) starts_[b] = starts_[b - 1];
        starts_[0] = 0;
    }
    // Calls visit(i, j, k, l) for each set whose residues add up to r, with
    // i >= from and l < top.
    template <typename Visit>
    void each_quad(ll r, std::size_t from, std::size_t top, Visit&& visit) const {
        const std::size_t b = slot_of(r);
        for (auto at = static_cast<std::size_t>(starts_[b]); at < static_cast<std::size_t>(starts_[b + 1]); ++at) {
            const auto packed = static_cast<std::uint64_t>(sets_[at]);
            const std::size_t i = packed >> 48, j = packed >> 32 & 0xffff, k = packed >> 16 & 0xffff, l = packed & 0xffff;
            if (i >= from && l < top && sum_of(i, j, k, l) == r) visit(i, j, k, l);
        }
    }

private:
    template <typename Visit>
    void each_set(Visit&& visit) const {
        const std::size_t n = residues_.size();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                for (std::size_t k = j + 1; k < n; ++k)
                    for (std::size_t l = k + 1; l < n; ++l)
                        visit(static_cast<std::uint64_t>(i) << 48 | static_cast<std::uint64_t>(j) << 32 | k << 16 | l,
                              sum_of(i, j, k, l));
    }
    ll sum_of(std::size_t i, std::size_t j, std::size_t k, std::size_t l) const {
        return (residues_[i] + residues_[j] + residues_[k] + residues_[l]) % prime_;
    }
    std::size_t slot_of(ll r) const { return (static_cast<std::uint64_t>(r) * 0x9E3779B97F4A7C15ull) >> 32 & mask_; }
    std::vector<ll>& starts_;
    std::vector<ll>& sets_;
    const std::vector<ll>& residues_;
    ll prime_;
    std::size_t mask_ = 0;
};

// One split: the node, the prime power, and the multiples p^e * k in reach.
struct Split {
    Search& search;
    const Remainder& rem;
    int depth;
    int terms;  // left to choose at this node
    ll prime;
    ll power;
    std::vector<ll>& ks;        // admissible k, increasing
    std::vector<ll>& inverses;  // 1/k mod prime, for each k
    // 1/k in double, for each k: worked out once, as the sets read them
    // over and over and a division is the slowest step of extending one.
    std::vector<double>& reciprocals;
    double value;               // the remainder times power, in double
    ll floor_before;
    std::vector<ll> chosen;     // indices of the set being built, increasing
    std::vector<ll> set = {};   // the multiples of the set being tried
    std::vector<ll> added = {}; // the primes of the set's terms
    // The most elements a set may have: terms - 1, or terms - 2 where the
    // sets of terms - 1 are searched from the one term they leave (LoneTerm).
    int largest_set = 0;
    // The sets extended so far that may still take three or more elements
    // (calls of extend), and the table of 4-element sets once built.
    ll steps = 0;
    const QuadTable* quads = nullptr;
    // room[t]: the most that t terms, distinct and above the path's last,
    // add up to, times power (as `value`), and a margin.
    std::array<double, LAST_LIMIT + 1> room = {};
};

// Whether a set with reciprocal sum `sum` (times power, as split.value)
// leaves more than its `more` remaining terms can make up: they are the
// rest's and any further multiples, all distinct and above the path's last.
bool leaves_too_much(const Split& split, double sum, int more) {
    return split.value - sum - MARGIN * (split.value + sum) > split.room[static_cast<std::size_t>(more)];
}

// The terms after the set so far (`chosen` and the largest).
int more_after(const Split& split) { return split.terms - static_cast<int>(split.chosen.size()) - 1; }

// rem - (1/power)(1/k_1 + ... + 1/k_n) over ks, exactly: in `rest` when
// its denominator is within search.den_cap (true), and otherwise in
// `wide_rest` (false). Its numerator may be zero or negative.
bool rest_of_set(const Search& search, const Remainder& rem, ll power, const std::vector<ll>& ks, Remainder& rest,
                 WideRemainder& wide_rest) {
    Remainder sum;
    i128 sum_den = 0;
    if (reciprocal_sum(ks, sum) && !__builtin_mul_overflow(sum.den, static_cast<i128>(power), &sum_den) &&
        subtract(rem.num, rem.den, sum.num, sum_den, rest) && rest.den <= search.den_cap)
        return true;
    // Too wide for 128 bits on the way, or at the end.
    wide_rest = wide_rest_of_set(rem, power, ks);
    return to_narrow(wide_rest.den, rest.den) && rest.den <= search.den_cap && to_narrow(wide_rest.num, rest.num);
}

// Whether `left` (at least one) more terms may cover what rest_of_set
// left: it must be positive, and within what they can cancel; a wide one
// needs three or more.
bool rest_searchable(const Search& search, int left, bool narrow, const Remainder& rest, const WideRemainder& wide_rest) {
    if (narrow) return rest.num > 0 && rest.den <= search.den_bound[static_cast<std::size_t>(left)];
    return sgn(wide_rest.num) > 0 && left >= 3;
}

// Fixes the terms power * k, k in ks (increasing), and searches the rest
// they leave with the node's other terms; split.added holds the primes that
// can change in the denominator, where three or more terms are left.
void search_rest(Split& split, ll power, const std::vector<ll>& ks, bool narrow, const Remainder& rest,
                 const WideRemainder& wide_rest) {
    Search& search = split.search;
    const int size = static_cast<int>(ks.size());
    const int child = split.depth + size;
    if (split.terms - size >= 3) {
        const std::vector<ll>& added = split.added;
        std::vector<DenPower>& out = search.den_factors[static_cast<std::size_t>(child)];
        if (narrow) child_factors(search.den_factors[split.depth], added.data(), static_cast<int>(added.size()), rest, out);
        else child_factors(search.den_factors[split.depth], added.data(), static_cast<int>(added.size()), wide_rest, out);
    }
    for (const ll k : ks) search.fixed.push_back(power * k);
    search.floor = std::max(split.floor_before, power * ks.back());
    if (narrow) dfs(search, rest, child);
    else dfs_wide(search, wide_rest, child);
    search.fixed.resize(search.fixed.size() - ks.size());
    search.fixed_primes.truncate(search.fixed.size());
    search.floor = split.floor_before;
    search.branch_settled = false;
}

// The set of the k in split.set (increasing) is complete, with reciprocal
// sum `reciprocals` (in double): search what it leaves. The caller has
// checked that the set leaves no more than the rest's terms can make up
// (leaves_too_much).
void try_values(Split& split, double reciprocals) {
    Search& search = split.search;
    const std::vector<ll>& set = split.set;
    const int size = static_cast<int>(set.size());

    // The rest needs `left` distinct terms above the path's last and at most
    // the bound: it is at least min_sum[left] (and at most room[left], which
    // the caller has checked). Checked first in double, with a margin far
    // above the rounding error (which is relative to the two values
    // subtracted), as exact arithmetic costs far more.
    const int left = split.terms - size;
    const double power = static_cast<double>(split.power);
    const double rest_value = (split.value - reciprocals) / power;
    const double slack = MARGIN * (split.value + reciprocals) / power;
    if (rest_value < search.min_sum[left] - slack) return;
    // With one term left, the rest is 1/d: some whole d must lie between
    // the reciprocals of its two ends.
    if (left == 1 && rest_value > slack) {
        const double low = 1.0 / (rest_value + slack), high = 1.0 / (rest_value - slack);
        if (std::floor(high * (1 + MARGIN)) < std::ceil(low * (1 - MARGIN))) return;
    }

    // The prime powers of the denominator that no element shares stay whole
    // in the rest's denominator, which the rest's terms must carry.
    if (search.den_bound[left] < search.den_cap) {
        i128 whole = 1;
        for (const DenPower& f : search.den_factors[static_cast<std::size_t>(split.depth)]) {
            if (f.prime == split.prime) continue;
            bool shared = false;
            for (const ll k : set) shared = shared || k % f.prime == 0;
            if (!shared) whole = times_at_most(whole, f.power, search.den_bound[left] + 1);
        }
        if (whole > search.den_bound[left]) return;
    }

    Remainder rest;
    WideRemainder wide_rest;
    const bool narrow = rest_of_set(search, split.rem, split.power, set, rest, wide_rest);
    if (!rest_searchable(search, left, narrow, rest, wide_rest)) return;
    if (left >= 3) {
        // Only the primes of the set's terms can change in the denominator.
        std::vector<ll>& added = split.added;
        added.assign(1, split.prime);
        for (const ll k : set) {
            const DistinctPrimes primes = distinct_primes(k);
            added.insert(added.end(), primes.primes.begin(), primes.primes.begin() + primes.count);
        }
    }
    search_rest(split, split.power, set, narrow, rest, wide_rest);
}

// try_values for the set `chosen` plus ks[top].
void try_set(Split& split, std::size_t top, double reciprocals) {
    std::vector<ll>& set = split.set;
    set.clear();
    for (const ll i : split.chosen) set.push_back(split.ks[static_cast<std::size_t>(i)]);
    set.push_back(split.ks[top]);
    try_values(split, reciprocals);
}

// extend's sets of exactly three elements (one chosen freely and a pair
// above it) and four (looked up), where the split has a table of
// 4-element sets; larger ones are left to extend's free choices. Apart,
// as most splits have no such table.
void look_up_threes_and_fours(Split& split, std::size_t top, std::size_t from, ll need, double sum, double cap, int min_more,
                              const PairTable& pairs, const QuadTable& quads) {
    Search& search = split.search;
    const int max_more = more_after(split) - 1;
    const int extra_most = split.largest_set - static_cast<int>(split.chosen.size()) - 1;
    auto reciprocal = [&](std::size_t i) { return split.reciprocals[i]; };
    if (min_more <= 3 && extra_most >= 3) {
        for (std::size_t i = from; i + 2 < top; ++i) {
            const double with = sum + reciprocal(i);
            if (with > cap) continue;
            if (leaves_too_much(split, with + reciprocal(i + 1) + reciprocal(i + 2), max_more - 2)) break;
            pairs.each_pair((need - split.inverses[i] + split.prime) % split.prime, i + 1, top, [&](std::size_t j, std::size_t k) {
                if (search.stopped) return;
                const double all = with + reciprocal(j) + reciprocal(k);
                if (all > cap || leaves_too_much(split, all, max_more - 2)) return;
                split.chosen.insert(split.chosen.end(), {static_cast<ll>(i), static_cast<ll>(j), static_cast<ll>(k)});
                try_set(split, top, all);
                split.chosen.resize(split.chosen.size() - 3);
            });
            if (search.stopped) return;
        }
    }
    if (min_more <= 4 && extra_most >= 4 && from + 3 < top &&
        !leaves_too_much(split, sum + reciprocal(from) + reciprocal(from + 1) + reciprocal(from + 2) + reciprocal(from + 3),
                         max_more - 3)) {
        quads.each_quad(need, from, top, [&](std::size_t i, std::size_t j, std::size_t k, std::size_t l) {
            if (search.stopped) return;
            const double all = sum + reciprocal(i) + reciprocal(j) + reciprocal(k) + reciprocal(l);
            if (all > cap || leaves_too_much(split, all, max_more - 3)) return;
            split.chosen.insert(split.chosen.end(),
                                {static_cast<ll>(i), static_cast<ll>(j), static_cast<ll>(k), static_cast<ll>(l)});
            try_set(split, top, all);
            split.chosen.resize(split.chosen.size() - 4);
        });
    }
}

// Every set S of indices in [from, top), with at least `min_more` elements,
// that extends `chosen` and ks[top] to a set of at most split.largest_set
// elements meeting the congruence. `need` is what the reciprocals of S must
// add up to mod prime, and `sum` the reciprocal sum so far (with ks[top]'s).
// Sets of one element, or of two with a pair table, are looked up; larger
// ones choose their smallest element freely. The caller has checked that
// the set so far leaves no more than its remaining terms can make up.
void extend(Split& split, std::size_t top, std::size_t from, ll need, double sum, double cap, int min_more,
            const ResidueTable& table, const PairTable* pairs) {
    Search& search = split.search;
    // The terms after the set once one more element is added, and how many
    // more elements it may take.
    const int max_more = more_after(split) - 1;
    const int extra_most = split.largest_set - static_cast<int>(split.chosen.size()) - 1;
    // A completion leaves at least as much as one with the smallest k still
    // open, ks[from] (and ks[from + 1] for a pair): when even that leaves
    // too much, no look-up can help. Each one found is checked as well,
    // before its set is built.
    auto reciprocal = [&](std::size_t i) { return split.reciprocals[i]; };
    if (min_more <= 1 && extra_most >= 1 && from < top && !leaves_too_much(split, sum + reciprocal(from), max_more)) {
        table.each_index(need, [&](std::size_t i) {
            if (i < from || i >= top || search.stopped) return;
            const double with = sum + reciprocal(i);
            if (with > cap || leaves_too_much(split, with, max_more)) return;
            split.chosen.push_back(static_cast<ll>(i));
            try_set(split, top, with);
            split.chosen.pop_back();
        });
        if (search.stopped) return;
    }
    if (pairs != nullptr && min_more <= 2 && extra_most >= 2 && from + 1 < top &&
        !leaves_too_much(split, sum + reciprocal(from) + reciprocal(from + 1), max_more - 1)) {
        pairs->each_pair(need, from, top, [&](std::size_t i, std::size_t j) {
            if (search.stopped) return;
            const double with = sum + reciprocal(i) + reciprocal(j);
            if (with > cap || leaves_too_much(split, with, max_more - 1)) return;
            split.chosen.push_back(static_cast<ll>(i));
            split.chosen.push_back(static_cast<ll>(j));
            try_set(split, top, with);
            split.chosen.resize(split.chosen.size() - 2);
        });
        if (search.stopped) return;
    }
    // Sets of three or more elements, from the table of 4-element sets where
    // the split has built one; the sets extended are counted until then.
    const QuadTable* quads = nullptr;
    if (extra_most >= 3) {
        ++split.steps;
        quads = split.quads;
        if (quads != nullptr) {
            look_up_threes_and_fours(split, top, from, need, sum, cap, min_more, *pairs, *quads);
            if (search.stopped) return;
        }
    }
    // The rest: at least `least` more, the smallest chosen here (with the
    // table of 4-element sets, five or more: one and four looked up).
    const int least = std::max(min_more, quads != nullptr ? 5 : pairs != nullptr ? 3 : 2);
    if (least > extra_most) return;
    for (std::size_t i = from; i < top; ++i) {
        if (should_stop(search)) return;
        const double with = sum + reciprocal(i);
        if (with > cap) continue;
        // Further multiples only take up room that the rest's terms could
        // fill with more, and larger ones leave more still.
        if (leaves_too_much(split, with, max_more)) return;
        // At least least - 1 more elements follow, above ks[i]: they add at
        // most as much as the next ones do, and the terms after them at most
        // their room. Both fall as i rises.
        if (i + static_cast<std::size_t>(least) > top) return;
        double followed = with;
        for (std::size_t l = 1; l < static_cast<std::size_t>(least); ++l) followed += reciprocal(i + l);
        if (leaves_too_much(split, followed, max_more + 1 - least)) return;
        split.chosen.push_back(static_cast<ll>(i));
        const ll left = (need - split.inverses[i] + split.prime) % split.prime;
        extend(split, top, i + 1, left, with, cap, least - 1, table, pairs);
        split.chosen.pop_back();
        if (search.stopped) return;
        // A better solution may have put this set's largest term out of reach.
        if (split.power * split.ks[top] > search.bound) return;
    }
}

// The k in [low, high] with p not dividing k and power * k admissible, in
// increasing order: what admissible(search, power * k) asks, with its
// divisors reduced by power once instead of one division each per k.
void collect_multiples(const Search& search, ll low, ll high, ll p, ll power, std::vector<ll>& ks) {
    // power * k is a multiple of `required` when k is one of `step`, and of
    // a settled power q when k is one of q / gcd(q, power).
    const ll step = search.required / static_cast<ll>(gcd_positive(search.required, power));
    ll excluded[8];
    std::size_t count = 0;
    for (const ll q : search.settled) {
        const ll m = q / static_cast<ll>(gcd_positive(q, power));
        if (m == 1) return;  // every multiple is settled
        if (count == std::size(excluded)) {
            // More than a handful: the general test.
            for (ll k = low; k <= high; ++k)
                if (k % p != 0 && admissible(search, power * k)) ks.push_back(k);
            return;
        }
        excluded[count++] = m;
    }
    ll k = (low + step - 1) / step * step;
    ll residue = k % p;  // k mod p, kept up to date by adding step mod p
    const ll step_residue = step % p;
    for (; k <= high; k += step) {
        const bool fits = residue != 0 && std::all_of(excluded, excluded + count, [&](ll m) { return k % m != 0; });
        if (fits) ks.push_back(k);
        residue += step_residue;
        if (residue >= p) residue -= p;
    }
}

// The one term outside a set of all but one of a node's remaining terms.
// Let q^e exactly divide the denominator s, q a prime other than p, and let
// no k of the set be a multiple of q. The set's terms p^f * k then have no
// factor q, so that one term d alone carries q^e: d = q^e * j, and as
// q^e r/s = q^e/d (mod q), j = (s/q^e) r^-1 (mod q). Those d are few where
// q^(e+1) is large, far fewer than the sets. The k that are multiples of q
// (q * i, few, as q^2 is large) are left to sets built with them.
struct LoneTerm {
    ll prime = 0;    // q (0: no such prime)
    ll power = 0;    // q^e
    ll residue = 0;  // j mod q
    ll count = 0;    // the d in reach, about
};

// How many lone terms pay, for a split over n multiples with `terms` terms
// left: the sets of terms - 1 elements cost about C(n, terms - 2) steps
// (their elements but the last two chosen freely, by every largest one),
// and each lone term opens a search of terms - 1 terms, taken to cost
// CHILD_GROWTH^(terms - 1) steps as in split_cost.
ll lone_terms_most(ll n, int terms) {
    double sets = 1.0;
    for (int j = 1; j <= terms - 2; ++j) sets = sets * static_cast<double>(n - j + 1) / j;
    return static_cast<ll>(std::min(sets / std::pow(CHILD_GROWTH, terms - 1), 1e9));
}

// The prime q of the node's denominator (at `depth`) whose lone terms above
// prev are fewest, and at most `most`; with `multiples` false, only a prime
// above every k, `largest_k`. The factor list only picks the primes to look
// at: each power is worked out again from the denominator.
LoneTerm lone_term(const Search& search, const Remainder& rem, int depth, ll prev, ll largest_k, ll p, ll most,
                   bool multiples) {
    LoneTerm best;
    for (const DenPower& f : search.den_factors[static_cast<std::size_t>(depth)]) {
        const ll q = f.prime;
        if (q == p || f.power > search.bound || (!multiples && q <= largest_k)) continue;
        const ll count = (search.bound / f.power - prev / f.power) / q;
        if (count > most || (best.prime != 0 && count >= best.count)) continue;
        // q^e exactly, as the list says.
        if (mod_small(rem.den, f.power) != 0 || (f.power <= search.bound / q && mod_small(rem.den, f.power * q) == 0))
            continue;
        const ll cofactor = mod_small(rem.den / f.power, q);
        best = {q, f.power, static_cast<ll>(static_cast<i128>(cofactor) * inverse_mod(mod_small(rem.num, q), q) % q), count};
    }
    return best;
}

// Every set of all but one of the remaining terms, from the one term d it
// leaves (lone_term): the other terms are then the multiples of the split's
// power that cover the rest, and `required` (a multiple of that power)
// demands it of them.
void search_lone_terms(Split& split, const LoneTerm& lone, ll required) {
    Search& search = split.search;
    const ll q = lone.prime;
    const ll low = prev_den(search) / lone.power + 1;
    static const std::vector<ll> one = {1};
    for (ll j = least_in_class(low, lone.residue, q); j <= search.bound / lone.power && !search.stopped; j += q) {
        const ll d = lone.power * j;
        if (d % split.power == 0 || !admissible(search, d)) continue;
        Remainder rest;
        WideRemainder wide_rest;
        const bool narrow = rest_of_set(search, split.rem, d, one, rest, wide_rest);
        if (!rest_searchable(search, split.terms - 1, narrow, rest, wide_rest)) continue;
        if (split.terms - 1 >= 3) {
            const DistinctPrimes primes = distinct_primes(d);
            split.added.assign(primes.primes.begin(), primes.primes.begin() + primes.count);
        }
        const ll required_before = search.required;
        search.required = required;
        search_rest(split, d, one, narrow, rest, wide_rest);
        search.required = required_before;
    }
}

// try_values for the set of `size` k at `set`, increasing, read off rather
// than built: once it is within the bound, the cap and the room for the rest.
void try_small_set(Split& split, const ll* set, std::size_t size, double cap) {
    const Search& search = split.search;
    double with = 0.0;
    for (std::size_t i = 0; i < size; ++i) with += 1.0 / static_cast<double>(set[i]);
    if (search.stopped || split.power * set[size - 1] > search.bound || with > cap ||
        leaves_too_much(split, with, split.terms - static_cast<int>(size)))
        return;
    split.set.assign(set, set + size);
    try_values(split, with);
}

// Whether k may be a split's multiple power * k: p does not divide it (a
// higher power would) and the term is admissible.
bool multiple_fits(const Search& search, ll k, ll p, ll power) { return k % p != 0 && admissible(search, power * k); }

// Calls visit(k) for each k in [low, high] with k = residue (mod p) that
// fits (multiple_fits).
template <typename Visit>
void each_fitting_in_class(const Search& search, ll low, ll high, ll residue, ll p, ll power, Visit&& visit) {
    for (ll k = least_in_class(low, residue, p); k <= high; k += p)
        if (multiple_fits(search, k, p, power)) visit(k);
}

// With three terms left and a lone term (LoneTerm) searched for, the sets
// left have one element k, whose inverse is the target, or two, one of
// them a multiple of q: k = target^-1 (mod p), read off rather than looked
// up among all the multiples, and the same for the partner of each multiple
// of q. Each set as its increasing k, to be tried once the power is settled.
void collect_small_sets(const Search& search, ll target, ll prev, const LoneTerm& lone, ll p, ll power,
                        std::vector<ll>& singles, std::vector<ll>& pairs) {
    const ll low = prev / power + 1, high = search.bound / power;
    // Each k >= low with 1/k = residue (mod p), residue nonzero, at most high.
    auto each_with_inverse = [&](ll residue, auto&& visit) {
        each_fitting_in_class(search, low, high, inverse_mod(residue, p), p, power, visit);
    };
    if (target != 0) each_with_inverse(target, [&](ll k) { singles.push_back(k); });
    for (ll i = lone.prime; i <= high; i += lone.prime) {
        if (i < low || !multiple_fits(search, i, p, power)) continue;
        const ll need = (target - inverse_mod(i % p, p) + p) % p;
        if (need == 0) continue;
        each_with_inverse(need, [&](ll k) {
            // A pair of two multiples of q is met from its smaller one.
            if (k == i || (k % lone.prime == 0 && k < i)) return;
            pairs.push_back(std::min(i, k));
            pairs.push_back(std::max(i, k));
        });
    }
}

// With three terms left and no lone term, the sets have one element or
// two. The one element k has 1/k = target (mod p). Of two, the smaller
// term is at most the second of the three, at most its cap (`second_most`),
// and the larger is read off one class: 1/i + 1/k = target (mod p) gives
// k (target i - 1) = i, the inverses of target i - 1 worked out together
// (in `anchors`, `factors` and `inverses`). So no list of all the
// multiples is made. Each set as its increasing k, as collect_small_sets
// gives them.
void collect_sets_by_smaller(const Search& search, ll target, ll prev, ll second_most, ll p, ll power,
                             std::vector<ll>& singles, std::vector<ll>& pairs, std::vector<ll>& anchors,
                             std::vector<ll>& factors, std::vector<ll>& inverses) {
    const ll low = prev / power + 1, high = search.bound / power;
    if (target != 0)
        each_fitting_in_class(search, low, high, inverse_mod(target, p), p, power, [&](ll k) { singles.push_back(k); });
    anchors.clear();
    factors.clear();
    const ll smaller_most = std::min(high - 1, second_most / power);
    for (ll i = low; i <= smaller_most; ++i) {
        if (!multiple_fits(search, i, p, power)) continue;
        const ll u = (target * (i % p) % p + p - 1) % p;
        if (u == 0) continue;
        anchors.push_back(i);
        factors.push_back(u);
    }
    inverses_mod(factors, p, inverses);
    for (std::size_t j = 0; j < anchors.size(); ++j) {
        const ll i = anchors[j];
        each_fitting_in_class(search, i + 1, high, i % p * inverses[j] % p, p, power, [&](ll k) {
            pairs.push_back(i);
            pairs.push_back(k);
        });
    }
}

// With four terms left and a lone term searched for, the sets of three that
// hold a multiple of q (the lone term's prime), each from its smallest
// such element i: every other element x, with the third read from the
// residue table (1/y = target - 1/i - 1/x mod p) above x.
void try_triples_with_multiples(Split& split, const LoneTerm& lone, ll target, const ResidueTable& table, double cap) {
    Search& search = split.search;
    const std::vector<ll>& ks = split.ks;
    const ll p = split.prime;
    auto multiple = [&](std::size_t at) { return ks[at] % lone.prime == 0; };
    for (std::size_t i = 0; i < ks.size() && !search.stopped; ++i) {
        if (!multiple(i)) continue;
        for (std::size_t x = 0; x < ks.size() && !search.stopped; ++x) {
            if (x == i || (multiple(x) && x < i)) continue;
            const ll need = ((target - split.inverses[i] - split.inverses[x]) % p + 2 * p) % p;
            table.each_index(need, [&](std::size_t y) {
                if (search.stopped || y <= x || y == i || (multiple(y) && y < i)) return;
                std::array<ll, 3> set = {ks[i], ks[x], ks[y]};
                std::sort(set.begin(), set.end());
                try_small_set(split, set.data(), set.size(), cap);
            });
        }
    }
}

void run_split(Search& search, const Remainder& rem, int depth, const Choice& choice) {
    const ll prev = prev_den(search);
    const ll p = choice.prime, power = choice.power;
    const int terms = search.limit - depth;

    const std::size_t level = static_cast<std::size_t>(search.open_splits) * BUFFERS_PER_SPLIT;
    if (search.buffers.size() < level + BUFFERS_PER_SPLIT) search.buffers.resize(level + BUFFERS_PER_SPLIT);
    std::vector<ll>& ks = search.buffers[level];
    std::vector<ll>& inverses = search.buffers[level + 1];
    const auto split_level = static_cast<std::size_t>(search.open_splits);
    if (search.reciprocal_buffers.size() <= split_level) search.reciprocal_buffers.resize(split_level + 1);
    std::vector<double>& reciprocals = search.reciprocal_buffers[split_level];
    // The multiples of a power above the denominator's must cancel among
    // themselves; those of the denominator's own power must cancel it.
    ll target = 0;
    if (!choice.zero_sum) {
        const ll cofactor = mod_small(rem.den / power, p);
        target = static_cast<ll>(static_cast<i128>(mod_small(rem.num, p)) * inverse_mod(cofactor, p) % p);
    }

    const ll floor_before = search.floor;
    const unsigned serial_before = search.best_serial;
    if (search.open_splits == 0) search.split_root_terms = terms;
    ++search.open_splits;
    const double value = static_cast<double>(rem.num) / static_cast<double>(rem.den) * static_cast<double>(power);
    Split split{search, rem, depth, terms, p, power, ks, inverses, reciprocals, value, floor_before, {}};
    split.largest_set = terms - 1;
    double run = 0.0;
    for (int t = 1; t <= terms; ++t) {
        run += static_cast<double>(power) / static_cast<double>(prev + t);
        split.room[static_cast<std::size_t>(t)] = run * (1.0 + MARGIN);
    }

    // Every remaining term a multiple of p^e: the plain scan, restricted to them.
    // No term fits once the common multiple passes the bound.
    const ll required_before = search.required;
    const ll required = required_before / static_cast<ll>(gcd_positive(required_before, power)) * power;
    if (required <= search.bound) {
        search.required = required;
        dfs(search, rem, depth);
        search.required = required_before;
        search.branch_settled = false;
    }

    // All but one: from the term they leave, where those are fewer than the
    // multiples, and with three terms left the pairs that hold a multiple
    // of q as well (collect_small_sets). With the common multiple past the
    // bound there are none.
    const ll low_k = prev / power + 1, high_k = search.bound / power;
    LoneTerm lone;
    if (low_k <= high_k)
        lone = lone_term(search, rem, depth, prev, high_k, p, lone_terms_most(high_k - low_k + 1, terms), terms <= 4);
    if (lone.prime != 0) {
        if (required <= search.bound) search_lone_terms(split, lone, required);
        split.largest_set = terms - 2;
    }
    std::vector<ll>& singles = search.buffers[level + 2];
    std::vector<ll>& pairs = search.buffers[level + 3];
    // With three terms left, the sets of two by their smaller element,
    // which is at most the second term's cap (a cap every solution meets).
    TermCaps caps;
    const bool by_smaller =
        terms == 3 && split.largest_set == 2 && low_k <= high_k &&
        term_caps(search.bound, prev, static_cast<double>(rem.num) / static_cast<double>(rem.den), terms, caps);
    const bool read_off = split.largest_set == 1 || by_smaller;
    if (read_off) {
        singles.clear();
        pairs.clear();
        if (by_smaller)
            collect_sets_by_smaller(search, target, prev, caps.cap[2], p, power, singles, pairs, search.buffers[level + 4],
                                    search.buffers[level + 5], search.buffers[level + 6]);
        else collect_small_sets(search, target, prev, lone, p, power, singles, pairs);
    } else {
        ks.clear();
        inverses.clear();
        collect_multiples(search, low_k, search.bound / power, p, power, ks);
        inverses_mod(ks, p, inverses);
        reciprocals.clear();
        for (const ll k : ks) reciprocals.push_back(1.0 / static_cast<double>(k));
    }

    // Fewer: each set K that meets the congruence, by its largest element.
    search.settled.push_back(power);
    if (choice.zero_sum) {
        // None at all.
        dfs(search, rem, depth);
        search.branch_settled = false;
    }
    // The rest takes at least one term, of value at least 1/bound.
    const double cap = (value - static_cast<double>(power) * search.min_sum[1]) * (1.0 + MARGIN) + MARGIN;
    if (read_off) {
        for (const ll k : singles) try_small_set(split, &k, 1, cap);
        for (std::size_t i = 0; i < pairs.size(); i += 2) try_small_set(split, &pairs[i], 2, cap);
    } else {
        const ResidueTable table(search.buffers[level + 2], inverses);
        // Sets of three or more elements end in a pair; the table of pairs
        // pays off when there are such sets and not too many multiples.
        std::optional<PairTable> pair_table;
        if (uses_pairs(static_cast<ll>(ks.size()), split.largest_set))
            pair_table.emplace(search.buffers[level + 3], search.buffers[level + 4], inverses, p);
        // The table of 4-element sets, once the free choices have cost more
        // than it would; each largest element's sets are built one way.
        std::optional<QuadTable> quad_table;
        const auto n = static_cast<ll>(ks.size());
        const bool quads_may = pair_table && n >= 5 && n <= QUAD_TABLE_MULTIPLES && split.largest_set >= 5;
        const ll quad_steps = n * (n - 1) / 2 * (n - 2) / 3 * (n - 3) / 4 / QUAD_TABLE_DIVISOR;
        for (std::size_t top = 0; top < ks.size() && !search.stopped; ++top) {
            if (power * ks[top] > search.bound) break;
            if (quads_may && !quad_table && (split.steps > quad_steps || search.quads_at_once)) {
                quad_table.emplace(search.buffers[level + 5], search.buffers[level + 6], inverses, p);
                split.quads = &*quad_table;
            }
            const double own = reciprocals[top];
            if (own > cap) continue;
            // A larger top leaves more; a set of it alone leaves as much as this.
            if (leaves_too_much(split, own, terms - 1)) break;
            const ll need = (target - inverses[top] + p) % p;
            if (need == 0) try_set(split, top, own);
            if (search.stopped) break;
            extend(split, top, 0, need, own, cap, 1, table, pair_table ? &*pair_table : nullptr);
        }
        if (lone.prime != 0 && terms == 4) try_triples_with_multiples(split, lone, target, table, cap);
    }
    search.settled.pop_back();

    --search.open_splits;
    // A solution at the floor this node started with can be beaten by nothing
    // later in the branch that holds the node.
    if (floor_before > 0 && search.best_serial != serial_before && search.best.back() == floor_before)
        search.branch_settled = true;
    if (search.open_splits == 0 && !search.best.empty() && !search.best_from_beside && search.bound == search.best.back())
        set_bound(search, search.best.back() - 1);
}

// What a split on `choice` costs against the plain scan of the node, both
// in units of the scan's children. A search with t terms left is taken to
// cost CHILD_GROWTH^t steps, so a scan child (m - 1 terms) costs
// CHILD_GROWTH^(m-1); a set of j multiples that meets the congruence (about
// one in p) opens a child with m - j terms; each set prefix built freely,
// and each pair in the pair table, costs a step.
double split_cost(const Choice& choice, int terms) {
    const double n = static_cast<double>(choice.count);
    const bool pairs = uses_pairs(choice.count, terms - 1);
    // Elements chosen freely, the largest included: all but the last one or two.
    const int free_elements = terms - (pairs ? 3 : 2);
    const double scan_child = std::pow(CHILD_GROWTH, terms - 1);
    double cost = pairs ? n * n / 2 / scan_child : 0, ways = 1;  // ways = C(n, j)
    // CHILD_GROWTH^(1 - j), stepped along with j: the estimate is made at
    // most nodes that pass the caps.
    double child = 1.0;
    for (int j = 1; j <= terms - 1 && j <= choice.count; ++j, child /= CHILD_GROWTH) {
        ways = ways * (n - j + 1) / j;
        if (j <= free_elements) cost += ways / scan_child;
        cost += ways / static_cast<double>(choice.prime) * child;
    }
    return cost;
}

// What the plain scan of a node costs, in the same units: one per next
// term it tries. Past the coprime run a next term d leaves a child whose
// denominator is at least den / E, E being the product of the prime powers
// of den that d holds as den does (rule 6), and the terms after d carry at
// most `carried_later`; so d must hold E >= L = den / carried_later. When L
// is 2 or more the scan lists such d from the products of den's prime
// powers (carrying_terms) and tries about width / L of them. That list
// leaves out no admissible term, whatever `required` asks, as the scan
// filters it.
double scan_cost(i128 den, i128 carried_later, ll width) {
    if (carried_later == 0) return static_cast<double>(width);
    const double share = static_cast<double>(den) / static_cast<double>(carried_later);
    return share < 2.0 ? static_cast<double>(width) : std::max(1.0, static_cast<double>(width) / share);
}

}  // namespace

bool split_on_prime(Search& search, const Remainder& rem, int depth, i128 carried_later) {
    Choice choice;
    const Verdict verdict = choose(search, rem, depth, choice);
    if (verdict == Verdict::empty) return true;
    if (verdict == Verdict::none) return false;
    const Candidates next = get_successors(search, rem, depth);
    if (next.first > next.last) return true;
    const ll width = (next.last - next.first) / search.required + 1;
    if (split_cost(choice, search.limit - depth) > scan_cost(rem.den, carried_later, width)) return false;
    run_split(search, rem, depth, choice);
    return true;
}

}  // namespace egyptian
