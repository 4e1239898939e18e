#pragma once
// The terms still to come must carry the remainder's denominator: it divides
// their lcm. What those terms must still add caps each of them, which bounds
// the denominator a node can have, the prime powers its later terms must
// take, and the share of it that the next term must take over.
// doc/algorithm.md, rule 3, gives the argument.

#include <algorithm>
#include <array>
#include <vector>

#include "solver/search.hpp"

namespace egyptian {

// Caps on the m terms still to come, e_1 < ... < e_m: e_j <= cap[j] for
// j = 1..m, increasing in j. carry[j] is cap[j] * ... * cap[m] (at most
// DEN_CAP): the largest denominator that e_j, ..., e_m can carry.
//
// Only entries 1..terms of cap and 1..terms + 1 of carry are set: the arrays
// are left uninitialised, as a search fills several sets a node and zeroing
// 2.5 KB each time cost more than filling them.
struct TermCaps {
    int terms = 0;
    std::array<ll, LAST_LIMIT + 2> cap;
    std::array<i128, LAST_LIMIT + 2> carry;
};

// The caps on `terms` terms above `prev`, at most `bound`, that add up to
// `value` (the remainder, in double, to within a relative 1e-15). False when
// they leave no room.
bool term_caps(ll bound, ll prev, double value, int terms, TermCaps& caps);

// term_caps for terms known only to be at least `least`, not to be above
// 1/value: the caps are never below term_caps', and for least = d + 1 and
// the value a next term d leaves they fall as d rises, which term_caps' need
// not (its first term's floor, 1/value, falls as d rises).
bool term_caps_from(ll bound, ll least, double value, int terms, TermCaps& caps);

// The largest product that caps.terms increasing terms, the i-th from
// least + i - 1 to caps.cap[i] (increasing), adding up to `value` can have,
// rounded up and at most DEN_CAP: the most of a denominator they can carry.
// It falls as `least` or `value` rises and as the caps fall. term_caps and
// term_caps_from take it into carry[1] where it is below the caps' product.
i128 most_carried(ll least, const TermCaps& caps, double value);

// What the terms that hold the prime powers of the denominator demand of
// the last terms: the k-th term from the end is at least from_end[k], for
// k = 1..count.
struct HeldFloors {
    int count = 0;
    std::array<ll, LAST_LIMIT + 2> from_end;
};

// The least that a remaining term holding each prime power of the
// denominator can be (prime_powers_fit says why), for terms above `prev`
// and at most `top`: least[i] for factors[i]. False when one has no holder
// there, and the terms cannot carry the denominator.
bool least_holders(const std::vector<DenPower>& factors, ll prev, ll top, std::vector<ll>& least);

// The floors that those holders set on the last of `terms` terms up to
// `top`: the holders of the prime powers with the k largest least holders
// are all at least the k-th of those, and they are as many distinct terms
// at least as it takes to hold those powers, each term a multiple of the
// ones it holds. So that many terms from the end are at least it. Floors at
// most `level` are left out.
void held_floors(const std::vector<DenPower>& factors, const std::vector<ll>& least, ll top, int terms, ll level,
                 HeldFloors& out);

// Lowers the caps of terms above `prev` that add up to `value` and must
// carry `den`: the product of the terms is at least den, which holds the
// last terms well above their floors when den fills most of what the caps
// carry, as do the floors that the holders of its prime powers set, and
// leaves the first terms to add nearly all of value. False when no terms
// fit. The last cap is left as it is.
bool narrow_caps(ll prev, double value, i128 den, const HeldFloors& floors, TermCaps& caps);
bool narrow_caps(ll prev, double value, i128 den, TermCaps& caps);

// Whether terms within `caps` (above `prev`) can carry a denominator `den`
// whose prime powers are `factors`: den is at most the product of the caps,
// and prime_powers_fit.
bool can_carry(const TermCaps& caps, ll prev, i128 den, const std::vector<DenPower>& factors);

// A node's test is in two parts. About half the nodes fail the first,
// which needs no prime powers. The first: whether `terms` terms above
// `prev`, at most `bound`, that add up to `value` can carry a denominator
// `den` by term_caps and the narrowing, which set `caps`.
bool node_caps(ll bound, ll prev, double value, i128 den, int terms, TermCaps& caps);

// node_caps for a node whose caps term_caps has already set in `caps`, as a
// parent does for the child of a term that shares a factor with its
// denominator.
bool node_caps_within(ll prev, double value, i128 den, TermCaps& caps);

// The second part, after the first: whether those terms, within `caps`,
// can carry den's prime powers, `factors`, by the floors their holders set
// (narrowing the caps again where the floors reach the last terms) and
// prime_powers_fit. `least` is room for the least holders.
bool node_holders_fit(ll prev, double value, i128 den, const std::vector<DenPower>& factors, std::vector<ll>& least,
                      TermCaps& caps);

// Whether the prime powers of a denominator fit terms within `caps`: those
// that no term below a cap can hold must go to the later terms, whose caps
// must hold their product, each holding at most one above the square root of
// the largest cap, and no more of them than the smallest allow. The terms
// that hold a prime power exactly have reciprocals that cancel it, as its
// DenPower::lone says, unless two terms hold a higher power.
bool prime_powers_fit(const TermCaps& caps, ll prev, const std::vector<DenPower>& factors);

// prime_powers_fit with the least holders already worked out (least_holders,
// for a top of at least the last cap).
bool prime_powers_fit(const TermCaps& caps, const std::vector<DenPower>& factors, const std::vector<ll>& least);

// DenPower::lone for p^e exactly dividing the denominator of num/den,
// from num mod p and (den / p^e) mod p (0 for p beyond 2^31).
ll lone_cofactor(ll num_mod, ll rest_mod, ll p);

// The power of the prime p < 2^32 in the denominator of `rem`, with its
// DenPower::lone (exponent 0 when p does not divide it).
DenPower den_power(const Remainder& rem, ll p);

// den_power for each prime of `primes` (a factorization of rem's
// denominator, as factor_up_to gives it), in the same order.
std::vector<DenPower> den_powers(const Remainder& rem, const std::vector<PrimePower>& primes);

// The prime powers of the denominator of `child`, from its parent's and
// the primes of the terms the child added: only those primes can change.
void child_factors(const std::vector<DenPower>& parent, const ll* added, int added_count, const Remainder& child,
                   std::vector<DenPower>& out);

// child_factors with power_of(p), the power of p in the child's
// denominator as den_power gives it, for a denominator of any width.
template <typename PowerOf>
void child_factors_with(const std::vector<DenPower>& parent, const ll* added, int added_count, PowerOf power_of,
                        std::vector<DenPower>& out) {
    out.clear();
    const ll* const added_end = added + added_count;
    // A prime that divides none of the added terms keeps its exponent: what
    // they take off the remainder has none of it in its denominator. Its
    // lone cofactor stays too: power/d is 0 mod p for such a term d.
    for (const DenPower& f : parent)
        if (std::find(added, added_end, f.prime) == added_end) out.push_back(f);
    for (const ll* p = added; p != added_end; ++p) {
        if (std::find(added, p, *p) != p) continue;
        const DenPower f = power_of(*p);
        if (f.exp != 0) out.push_back(f);
    }
}

// Shared for every d in `range`, as out[d - range.first], from the prime
// powers of den (`factors`): each marks its multiples in the range, so no
// term costs a division.
void shared_factors(const std::vector<DenPower>& factors, Candidates range, std::vector<Shared>& out);

// shared_factors' `equal` alone, with `whole` left 0: where only terms that
// hold much of den alike can fit, their whole gcd is worked out for those
// alone.
void equal_factors(const std::vector<DenPower>& factors, Candidates range, std::vector<Shared>& out);

// The next terms d in `next` that share a factor g = gcd(rem.den, d) > 1
// with the denominator and leave a child whose denominator is at most
// child_cap, in increasing order: found from the products of the prime
// powers (with their lone cofactors, in `factors`) that such a d must hold.
// False, with `out` unusable, when that would cost more than trying each d.
bool carrying_terms(const std::vector<DenPower>& factors, const Remainder& rem, i128 child_cap, Candidates next,
                    std::vector<ll>& out);

}  // namespace egyptian
