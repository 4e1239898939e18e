#include "solver/carry.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace egyptian {

namespace {

// Relative margin for the floating-point caps, far above their rounding
// error (under 1e-14 for sums of at most 101 terms), always in favour of a
// larger cap.
constexpr double MARGIN = 1e-12;

// Listing the next terms from the products of the denominator's prime
// powers pays only while it looks at fewer of them than the terms a scan
// would try; beyond this share of those, the scan is used.
constexpr ll LISTED_PER_TERM = 2;

// narrow_caps goes round at most this often (each round can only lower the
// caps further), and reads the terms after q only when the (q+1)-th is held
// above LARGE_FLOOR times its plain floor. A quarter above it, not twice,
// since the holders' floors hold the last terms up: 9/2's tree under
// 125,279 takes 119 million nodes rather than 146 million, and 12% less
// time.
constexpr int NARROWING_ROUNDS = 3;
constexpr double LARGE_FLOOR = 1.25;

// Lone cofactors are worked out for primes below this, whose residues
// multiply within 64 bits; every prime of a denominator the search reaches
// is at most MAX_D.
constexpr ll LONE_PRIMES = static_cast<ll>(1) << 31;

// The least the first term can be: above prev, and above 1/value, as the
// later terms add something (0 when nothing is below the bound).
ll least_first(ll bound, ll prev, double value) {
    const double above = std::floor(1.0 / value * (1.0 - MARGIN));
    if (!(above < static_cast<double>(bound))) return 0;
    return std::max(prev, static_cast<ll>(above)) + 1;
}

// Makes the caps increase (e_j < e_(j+1)); false when the first falls
// below `least`.
bool order_caps(ll least, TermCaps& caps) {
    for (int j = caps.terms - 1; j >= 1; --j) caps.cap[j] = std::min(caps.cap[j], caps.cap[j + 1] - 1);
    return caps.cap[1] >= least;
}

// Fills in what the caps carry. The products are 128-bit, so they are
// worked out once the caps are final, not after each lowering.
void fill_carry(TermCaps& caps) {
    const int terms = caps.terms;
    caps.carry[terms + 1] = 1;
    int j = terms;
    for (; j >= 1 && caps.carry[j + 1] < DEN_CAP; --j) caps.carry[j] = times_at_most(caps.carry[j + 1], caps.cap[j], DEN_CAP);
    for (; j >= 1; --j) caps.carry[j] = DEN_CAP;
}

// What the first terms add at most, for terms from `least` up: before[j] is
// 1/least + ... + 1/(least + j - 2), for j = 1..terms. Each lowering of the
// leading caps of a node reads it, so it is worked out once.
using Before = std::array<double, LAST_LIMIT + 2>;

void fill_before(ll least, int terms, Before& before) {
    before[1] = 0.0;
    for (int j = 1; j < terms; ++j) before[j + 1] = before[j] + 1.0 / static_cast<double>(least + j - 1);
}

// At least 1 / (e^x - 1) for x > 0, and within a relative 1.2e-4 of it:
// below 1/2 from x / (e^x - 1) = 1 - x/2 + sum over k >= 1 of
// 2x^2 / (x^2 + 4 pi^2 k^2) <= 1 - x/2 + x^2/12 (the sum of 1/k^2 is
// pi^2/6), a division where expm1 costs several times as much.
double reciprocal_expm1_above(double x) {
    return x < 0.5 ? 1.0 / x - 0.5 + x / 12.0 : 1.0 / std::expm1(x);
}

// Lowers caps[1..q] of terms from `least` up (`before`, fill_before's),
// given that e_1, ..., e_q add at least `value`: e_j, ..., e_q then add at
// least value less the most the terms before e_j can, which caps e_j
// (term_caps_from's argument).
bool lower_leading_caps(const Before& before, double value, int q, TermCaps& caps) {
    bool lowered = false;
    for (int j = 1; j <= q; ++j) {
        const double need = value - before[j] - MARGIN * (value + before[j]);
        if (!(need > 0.0)) break;
        const double most = static_cast<double>(q - j + 1) * reciprocal_expm1_above(need) * (1.0 + MARGIN) + 0.5;
        if (most < static_cast<double>(caps.cap[j])) {
            caps.cap[j] = std::max<ll>(0, static_cast<ll>(most));
            lowered = true;
        }
    }
    return lowered;
}

// Residues mod p of the sums of 1/k over sets of distinct k are worked out
// as bits of one word for primes below this.
constexpr ll CANCELLING_PRIMES = 64;

// inverse[p][x] = x^-1 mod p, for the primes p below CANCELLING_PRIMES.
using InverseTable = std::array<std::array<std::uint8_t, CANCELLING_PRIMES>, CANCELLING_PRIMES>;

constexpr InverseTable make_inverses() {
    InverseTable table{};
    for (ll p = 2; p < CANCELLING_PRIMES; ++p) {
        bool prime = true;
        for (ll f = 2; f * f <= p; ++f) prime = prime && p % f != 0;
        if (!prime) continue;
        for (ll x = 1; x < p; ++x)
            for (ll y = 1; y < p; ++y)
                if (x * y % p == 1) table[static_cast<std::size_t>(p)][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(y);
    }
    return table;
}

constexpr InverseTable INVERSES = make_inverses();

// The primes below CANCELLING_PRIMES, and the place of each among them
// (0 for the other numbers). INVERSES has rows for the primes only.
constexpr std::size_t CANCELLING_COUNT = 18;

constexpr std::array<std::uint8_t, CANCELLING_PRIMES> make_slots() {
    std::array<std::uint8_t, CANCELLING_PRIMES> slots{};
    std::uint8_t next = 0;
    for (std::size_t p = 2; p < CANCELLING_PRIMES; ++p)
        if (INVERSES[p][1] == 1) slots[p] = next++;
    return slots;
}

constexpr std::array<std::uint8_t, CANCELLING_PRIMES> SLOTS = make_slots();

// For distinct k from k_low up, none a multiple of the prime p, the sums
// mod p of 1/k over their sets depend only on the residues of the k, so how
// many k it takes to reach c depends only on k_low mod p and c: it is
// steps[slot of p][k_low mod p][c] + 1, at most p, as one of p k in a row
// is 1/c mod p, a set of its own. Bit x of `sums` says that some set of the
// k so far adds up to x.
using StepTable = std::array<std::array<std::array<std::uint8_t, CANCELLING_PRIMES>, CANCELLING_PRIMES>, CANCELLING_COUNT>;

constexpr StepTable make_steps() {
    StepTable table{};
    for (std::size_t p = 2; p < CANCELLING_PRIMES; ++p) {
        if (INVERSES[p][1] != 1) continue;
        const std::uint64_t all = (std::uint64_t{1} << p) - 1;
        for (std::size_t start = 0; start < p; ++start) {
            auto& steps = table[SLOTS[p]][start];
            std::uint64_t sums = 1;  // the empty set
            for (std::size_t t = 0, r = start; t < p; ++t, r = r == p - 1 ? 0 : r + 1) {
                if (r == 0) continue;
                const unsigned shift = INVERSES[p][r];
                const std::uint64_t reached = sums | (((sums << shift) | (sums >> (p - shift))) & all);
                // Only the sums reached first here, each once: a loop over
                // every c took more steps than some compilers allow a
                // constant expression.
                for (std::uint64_t fresh = reached & ~sums; fresh != 0; fresh &= fresh - 1)
                    steps[static_cast<std::size_t>(std::countr_zero(fresh))] = static_cast<std::uint8_t>(t);
                sums = reached;
            }
        }
    }
    return table;
}

constexpr StepTable STEPS = make_steps();

// The least K for which distinct k_low <= k_1 < ... <= K, none a multiple of
// the prime p < CANCELLING_PRIMES, have 1/k_1 + 1/k_2 + ... = c (mod p), for
// c not 0 mod p, from k_low and its residue mod p.
ll least_cancelling(std::uint32_t p, ll c, ll k_low, std::uint32_t k_low_mod) {
    return k_low + STEPS[SLOTS[p]][k_low_mod][static_cast<std::size_t>(c)];
}

// The least k >= from that is the lone cofactor of f mod its prime: the
// cofactor of the one multiple of f.power in f.prime past which p cancels.
// A lone cofactor is known only below 2^31, and from is at most MAX_D: the
// remainder is of 32-bit numbers.
ll first_lone(ll from, const DenPower& f) {
    const auto low = static_cast<std::uint32_t>(from), p = static_cast<std::uint32_t>(f.prime);
    return from + (static_cast<std::uint32_t>(f.lone) + p - low % p) % p;
}

// The smaller of two values, where 0 stands for none.
ll least_of(ll a, ll b) { return a == 0 || b == 0 ? std::max(a, b) : std::min(a, b); }

// The least that a remaining term divisible by q = p^e (exactly dividing
// the denominator) can be, above prev and at most top; 0 when none can.
// Multiply the remainder by q: the terms with fewer factors p give 0 mod p,
// and the sum is a unit mod p, 1/lone. Either terms with more than e factors
// p hold it, at least two of them (one alone would leave its power in the
// sum), so one is at least the second multiple of p q; or the terms q k
// with p not dividing k have 1/k adding up to 1/lone mod p, so one of them
// is at least q K for the least K that allows such a set.
ll least_holder(const DenPower& f, ll prev, ll top) {
    // No term is above MAX_D, and none above prev is at most top when prev
    // is not below it. So from here on every quotient is of 32-bit numbers,
    // a fraction of the cost of a 64-bit division: a node divides several
    // times for each prime power of its denominator: whether a multiple is
    // within top is asked of the multiple, not of a quotient of top.
    static_assert(MAX_D <= UINT32_MAX);
    top = std::min(top, MAX_D);
    if (f.power > top || prev >= top) return 0;
    using u32 = std::uint32_t;
    const auto q = static_cast<u32>(f.power), p = static_cast<u32>(f.prime);
    const u32 below = static_cast<u32>(prev) / q;  // k_low - 1
    const ll first = (static_cast<ll>(below) + 1) * q;
    if (first > top) return 0;
    // Without the residue: the first multiple.
    if (f.lone == 0) return first;
    if (p < CANCELLING_PRIMES) {
        // prev / (q p) is below / p, and k_low mod p follows from below's.
        const u32 rounds = below / p, rest = below - rounds * p;
        const ll step = static_cast<ll>(q) * p;
        const ll higher = step <= top ? (static_cast<ll>(rounds) + 2) * step : 0;
        const ll k = least_cancelling(p, INVERSES[p][static_cast<std::size_t>(f.lone)], static_cast<ll>(below) + 1,
                                      rest + 1 == p ? 0 : rest + 1);
        return least_of(k * q <= top ? k * q : 0, higher <= top ? higher : 0);
    }
    // For a larger p, the sets of one term only: q k with k = lone mod p;
    // any other holder is a second multiple of q.
    const ll second = first <= top - q ? first + q : 0;
    const ll k = first_lone(static_cast<ll>(below) + 1, f);
    return least_of(k * q <= top ? q * k : 0, second);
}

// Prime powers counted per denominator by room_by_count; more (only in
// remainders far wider than 128 bits) are left out of the count, which only
// makes it looser.
constexpr std::size_t MAX_POWERS = 64;

// A prime power with its least holder in one word, the holder above (both
// are at most MAX_D): words sort by least holder, and faster than pairs.
using HolderWord = std::uint64_t;
static_assert(MAX_D < (ll{1} << 32));

HolderWord holder_word(ll least, ll power) {
    return static_cast<std::uint64_t>(least) << 32 | static_cast<std::uint64_t>(power);
}
ll word_least(HolderWord w) { return static_cast<ll>(w >> 32); }
ll word_power(HolderWord w) { return static_cast<ll>(w & 0xffffffffU); }

// times_at_most(a, b, DEN_CAP), for products of prime powers that are
// mostly below 2^64: an a below 2^64 times a 64-bit b is exact in 128 bits,
// with no test of overflow.
i128 times_capped(i128 a, ll b) {
    const auto low = static_cast<std::uint64_t>(a);
    if (static_cast<i128>(low) != a) return times_at_most(a, b, DEN_CAP);
    const i128 product = static_cast<i128>(low) * b;
    return product > DEN_CAP ? DEN_CAP : product;
}

// Inserts x into items[0..n), kept in decreasing order: a node has a dozen
// or so powers, where this beats a general sort. The powers come by
// decreasing least holder, mostly the larger first, so most stay where
// they are put.
template <typename T>
void insert_decreasing(T* items, std::size_t n, T x) {
    std::size_t i = n;
    for (; i > 0 && items[i - 1] < x; --i) items[i] = items[i - 1];
    items[i] = x;
}

// Each term is a multiple of the prime powers it holds, so it holds at most
// as many of them as the smallest of them have a product within its cap.
// Every prime power whose first position is j or later is held by one of
// e_j, ..., e_m, so there must be room there for the n of them, `sizes`
// (decreasing).
bool room_by_count(const TermCaps& caps, int j, const ll* sizes, std::size_t n) {
    const int m = caps.terms;
    // Of any w of the powers, a term holds at least min(w, t), for t the
    // most of the largest powers that it holds: the smallest t of the w are
    // each at most one of those. So every w up to the sum of the t over the
    // terms (`sure`) has room: it is at least w, or some term's t is.
    std::size_t sure = 0;
    ll largest = 1;
    std::size_t fit = 0;
    for (int i = j; i <= m; ++i) {
        while (fit < n && largest * sizes[fit] <= caps.cap[i]) largest *= sizes[fit++];
        sure += fit;
    }
    // Every subset of them needs that room too, and without its smallest
    // ones a term holds fewer: the `wanted` largest are checked for each
    // count while they outnumber the terms.
    const auto slots = static_cast<std::size_t>(m - j + 1);
    for (std::size_t wanted = n; wanted > std::max(slots, sure); --wanted) {
        std::size_t room = 0;
        // The caps increase, so each term holds at least as many of the
        // smallest powers as the one before it: their product is carried
        // from term to term. `left` of the wanted are not held by it.
        ll product = 1;
        std::size_t left = wanted;
        for (int i = j; i <= m && room < wanted; ++i) {
            // Products within a cap and powers of a term up to the largest
            // cap are below 10^14: no overflow.
            while (left > 0 && product * sizes[left - 1] <= caps.cap[i]) product *= sizes[--left];
            room += wanted - left;
        }
        if (room < wanted) return false;
    }
    return true;
}

// prime_powers_fit for the n <= MAX_POWERS powers of `words`, by decreasing
// least holder, each at most the last cap. A power's first position is the
// first whose cap reaches its least holder; so, as the caps increase, the
// powers whose first position is j or later are those whose least holders
// are above cap_(j-1): a prefix of the words, longer as j falls.
bool placed_powers_fit(const TermCaps& caps, const HolderWord* words, std::size_t n) {
    const int m = caps.terms;
    const ll top = caps.cap[m];
    std::array<ll, MAX_POWERS> sizes;  // the powers placed so far, decreasing
    std::size_t placed = 0;
    i128 product = 1;
    int wide = 0;
    for (int j = m; j >= 1; --j) {
        const std::size_t before = placed;
        for (; placed < n && (j == 1 || word_least(words[placed]) > caps.cap[j - 1]); ++placed) {
            const ll q = word_power(words[placed]);
            product = times_capped(product, q);
            if (q * q > top) ++wide;  // q <= top <= MAX_D: no overflow
            insert_decreasing(sizes.data(), placed, q);
        }
        if (product > caps.carry[j] || wide > m - j + 1) return false;
        if (placed != before && !room_by_count(caps, j, sizes.data(), placed)) return false;
    }
    return true;
}

// The floors that held_floors sets, for the n powers of `held` by
// decreasing least holder.
void floors_of(const HolderWord* held, std::size_t n, ll top, int terms, HeldFloors& out) {
    // Some holder of each is at least its least holder, so the holders of the
    // first k are all at least the k-th least holder. A term holds coprime
    // powers whose product is within top, so those holders are at least as
    // many distinct terms as the powers above the square root of top among
    // the k (no term holds two), as the g with top^g at least the product of
    // the k, and as k over the most of the smallest of the k that one term
    // can hold. That many terms from the end are at least the k-th least
    // holder.
    std::array<ll, MAX_POWERS> sizes;  // the first k powers, decreasing
    i128 product = 1;
    i128 reach = 1;  // top^count
    int wide = 0;
    out.count = 0;
    for (std::size_t k = 0; k < n && out.count < terms; ++k) {
        const ll q = word_power(held[k]);
        product = times_capped(product, q);
        if (q * q > top) ++wide;
        insert_decreasing(sizes.data(), k, q);
        // Powers within top and their products within it are below 10^14.
        // Each power is within top (its least holder is), so one term holds
        // at least one.
        std::size_t most = 0;
        for (ll within = 1; most <= k && within * sizes[k - most] <= top; ++most) within *= sizes[k - most];
        most = std::max<std::size_t>(most, 1);
        const auto by_count = static_cast<int>((k + most) / most);
        const int needed = std::min(terms, std::max(wide, by_count));
        while (out.count < needed || (out.count < terms && reach < product)) {
            reach = times_capped(reach, top);
            out.from_end[static_cast<std::size_t>(++out.count)] = word_least(held[k]);
        }
    }
    // The k-th term from the end is above the (k+1)-th.
    for (int k = out.count - 1; k >= 1; --k)
        out.from_end[static_cast<std::size_t>(k)] =
            std::max(out.from_end[static_cast<std::size_t>(k)], out.from_end[static_cast<std::size_t>(k) + 1] + 1);
}

// term_caps_from without what the caps carry.
bool plain_caps(ll bound, ll least, const Before& before, double value, int terms, TermCaps& caps) {
    caps.terms = terms;
    // Each e_i is at least least + i - 1. So the most that e_1, ..., e_(j-1)
    // can add is 1/least + ... + 1/(least + j - 2), and e_j, ..., e_m add at
    // least need = value - that. As 1/x is convex, those n = m - j + 1 terms
    // add at most log((e_j + n - 1/2) / (e_j - 1/2)), hence
    // e_j <= n / expm1(need) + 1/2.
    if (least > bound - (terms - 1)) return false;
    for (int j = 1; j <= terms; ++j) caps.cap[j] = bound - (terms - j);
    lower_leading_caps(before, value, terms, caps);
    return order_caps(least, caps);
}

}  // namespace

// With y_i = 1/e_i, e_i lies between least + i - 1 and cap_i, so y_i lies
// in [1/cap_i, 1/(least + i - 1)], and both ends fall as i rises. On the plane
// sum y_i = value, the log of the product, -sum log y_i, is Schur-convex
// (a sum of convex functions of one y_i each), so it is largest at a point
// that majorizes every other: y_1, y_2, ... at their upper ends in turn, one
// free, the rest at their lower ends. (The sum of its j largest y_i is the
// most any point's can be: the j largest upper ends while they are filled,
// value less the m - j smallest lower ends after.) Where rounding fills one
// more or one fewer, the free y_i falls just outside its range, and the
// product it gives is above the vertex's.
i128 most_carried(ll least, const TermCaps& caps, double value) {
    const int m = caps.terms;
    double at_caps = 0.0;
    for (int i = 1; i <= m; ++i) at_caps += 1.0 / static_cast<double>(caps.cap[i]);
    double excess = value - at_caps;
    int filled = 0;
    for (; filled < m - 1; ++filled) {
        const double room = 1.0 / static_cast<double>(least + filled) - 1.0 / static_cast<double>(caps.cap[filled + 1]);
        if (excess < room) break;
        excess -= room;
    }
    // In favour of a larger product, the free y_i a little smaller.
    const double free_y = 1.0 / static_cast<double>(caps.cap[filled + 1]) + excess - MARGIN * (value + at_caps);
    if (!(free_y > 0.0)) return DEN_CAP;
    double product = 1.0 / free_y;
    for (int i = 1; i <= filled; ++i) product *= static_cast<double>(least + i - 1);
    for (int i = filled + 2; i <= m; ++i) product *= static_cast<double>(caps.cap[i]);
    product *= 1.0 + MARGIN;
    if (!(product < to_double(DEN_CAP))) return DEN_CAP;
    return static_cast<i128>(product) + 1;
}

bool term_caps(ll bound, ll prev, double value, int terms, TermCaps& caps) {
    const ll least = least_first(bound, prev, value);
    return least != 0 && term_caps_from(bound, least, value, terms, caps);
}

bool term_caps_from(ll bound, ll least, double value, int terms, TermCaps& caps) {
    Before before;
    fill_before(least, terms, before);
    if (!plain_caps(bound, least, before, value, terms, caps)) return false;
    fill_carry(caps);
    caps.carry[1] = std::min(caps.carry[1], most_carried(least, caps, value));
    return true;
}

bool least_holders(const std::vector<DenPower>& factors, ll prev, ll top, std::vector<ll>& least) {
    least.clear();
    for (const DenPower& f : factors) {
        least.push_back(least_holder(f, prev, top));
        if (least.back() == 0) return false;
    }
    return true;
}

void held_floors(const std::vector<DenPower>& factors, const std::vector<ll>& least, ll top, int terms, ll level,
                 HeldFloors& out) {
    // The prime powers whose least holders are above level, the largest
    // least holder first.
    std::array<HolderWord, MAX_POWERS> held;
    std::size_t n = 0;
    for (std::size_t i = 0; i < factors.size() && n < held.size(); ++i)
        if (least[i] > level) insert_decreasing(held.data(), n++, holder_word(least[i], factors[i].power));
    floors_of(held.data(), n, top, terms, out);
}

namespace {

// narrow_caps with the least first term and what the terms before each add
// at most worked out. What the caps carry is filled in at the end.
bool narrow_from(ll least, const Before& before, double value, i128 den, const HeldFloors& floors, TermCaps& caps) {
    const int m = caps.terms;
    const double wanted = to_double(den);
    std::array<double, LAST_LIMIT + 2> low;
    std::array<double, LAST_LIMIT + 2> tail;
    for (int round = 0; round < NARROWING_ROUNDS; ++round) {
        // e_1 * ... * e_m >= den, and e_k <= cap_k for every k but i, so
        // e_i >= den * cap_i / (cap_1 * ... * cap_m).
        double product = 1.0;
        for (int i = 1; i <= m; ++i) product *= static_cast<double>(caps.cap[i]);
        const double share = wanted / product * (1.0 - MARGIN);
        if (share > 1.0) return false;
        for (int i = 1; i <= m; ++i) {
            const double floor_i = std::max(static_cast<double>(least + i - 1), i == 1 ? 0.0 : low[i - 1] + 1.0);
            low[i] = std::max(floor_i, std::ceil(share * static_cast<double>(caps.cap[i])));
            if (m - i + 1 <= floors.count) low[i] = std::max(low[i], static_cast<double>(floors.from_end[m - i + 1]));
            if (low[i] > static_cast<double>(caps.cap[i])) return false;
        }
        // The last m - q terms add at most tail[q + 1]; so the first q add at
        // least value - tail[q + 1]. Worked out from the last term back, while
        // the term after q is held well above its plain floor: under a large
        // bound only the last two are, under a small one often more (the
        // last three of four, when the denominator needs a large product of
        // them).
        tail[m + 1] = 0.0;
        bool lowered = false;
        for (int q = m - 1; q >= 1 && low[q + 1] > LARGE_FLOOR * static_cast<double>(least + q); --q) {
            tail[q + 1] = tail[q + 2] + 1.0 / low[q + 1] * (1.0 + MARGIN);
            lowered |= lower_leading_caps(before, value - tail[q + 1] * (1.0 + MARGIN), q, caps);
        }
        if (!lowered) break;
        if (!order_caps(least, caps)) return false;
    }
    fill_carry(caps);
    return true;
}

// Whether a floor is above the level at which the narrowing reads the
// last terms (LARGE_FLOOR times their plain floors). Below it, a floor
// raises no low that the narrowing reads beyond what the product's share
// does where it reads them, so it changes nothing.
bool floors_reach(ll least, int terms, const HeldFloors& floors) {
    for (int k = 1; k <= floors.count; ++k)
        if (static_cast<double>(floors.from_end[static_cast<std::size_t>(k)]) > LARGE_FLOOR * static_cast<double>(least + terms - k))
            return true;
    return false;
}

// Whether the floors change what a round of the narrowing reads at the
// current caps: a floor above its term's cap, or one above the low that the
// product's share (and the order of the terms) gives its term. Otherwise
// every low is what it is without the floors, and a round with them reads
// what a round without them does, and the caps have been narrowed without
// them already: leaving it out only skips what further rounds would lower
// (9/2's tree under 125,279: 1% more nodes, 3% less time).
bool floors_matter(ll least, i128 den, const HeldFloors& floors, const TermCaps& caps) {
    const int m = caps.terms;
    double product = 1.0;
    for (int i = 1; i <= m; ++i) product *= static_cast<double>(caps.cap[i]);
    const double share = to_double(den) / product * (1.0 - MARGIN);
    std::array<double, LAST_LIMIT + 2> low;
    for (int i = 1; i <= m; ++i) {
        const double floor_i = std::max(static_cast<double>(least + i - 1), i == 1 ? 0.0 : low[i - 1] + 1.0);
        low[i] = std::max(floor_i, std::ceil(share * static_cast<double>(caps.cap[i])));
    }
    for (int k = 1; k <= floors.count; ++k) {
        const auto floor_k = static_cast<double>(floors.from_end[static_cast<std::size_t>(k)]);
        if (floor_k > static_cast<double>(caps.cap[m - k + 1])) return true;
        if (floor_k > low[m - k + 1]) return true;
    }
    return false;
}

// No floors, set up once rather than zeroed at every node.
const HeldFloors NO_FLOORS{};

}  // namespace

bool narrow_caps(ll prev, double value, i128 den, TermCaps& caps) { return narrow_caps(prev, value, den, NO_FLOORS, caps); }

bool narrow_caps(ll prev, double value, i128 den, const HeldFloors& floors, TermCaps& caps) {
    const ll least = least_first(caps.cap[caps.terms], prev, value);
    if (least == 0) return false;
    Before before;
    fill_before(least, caps.terms, before);
    return narrow_from(least, before, value, den, floors, caps);
}

bool node_caps(ll bound, ll prev, double value, i128 den, int terms, TermCaps& caps) {
    // The narrowing reads the least first term under the last cap: the same
    // as under the bound, as the caps are at least it.
    const ll least = least_first(bound, prev, value);
    if (least == 0) return false;
    Before before;
    fill_before(least, terms, before);
    // The largest product turns down most nodes that the narrowing would,
    // at a fraction of its cost.
    return plain_caps(bound, least, before, value, terms, caps) &&
           den <= most_carried(least, caps, value) &&
           narrow_from(least, before, value, den, NO_FLOORS, caps) && den <= caps.carry[1];
}

bool node_caps_within(ll prev, double value, i128 den, TermCaps& caps) {
    return narrow_caps(prev, value, den, caps) && den <= caps.carry[1];
}

bool node_holders_fit(ll prev, double value, i128 den, const std::vector<DenPower>& factors, std::vector<ll>& least,
                      TermCaps& caps) {
    const int m = caps.terms;
    const ll top = caps.cap[m];
    // The narrowing keeps the last cap, and the holders found under it serve
    // the test of the prime powers as they are.
    if (!least_holders(factors, prev, top, least)) return false;
    // Floors at most LARGE_FLOOR times the least first term never reach
    // the level at which the narrowing reads the last terms (floors_reach).
    const ll lowest = least_first(top, prev, value);
    const auto level = static_cast<ll>(LARGE_FLOOR * static_cast<double>(lowest));
    HeldFloors floors;
    // The powers by decreasing least holder, sorted once for the floors and
    // the test: those held above level are the first of them. Beyond
    // MAX_POWERS (only far wider than 128 bits), each sorts its own.
    const std::size_t n = factors.size();
    const bool counted = n <= MAX_POWERS;
    std::array<HolderWord, MAX_POWERS> words;
    if (counted) {
        for (std::size_t i = 0; i < n; ++i) insert_decreasing(words.data(), i, holder_word(least[i], factors[i].power));
        std::size_t above = 0;
        while (above < n && word_least(words[above]) > level) ++above;
        floors_of(words.data(), above, top, m, floors);
    } else {
        held_floors(factors, least, top, m, level, floors);
    }
    if (floors_reach(lowest, m, floors) && floors_matter(lowest, den, floors, caps) &&
        (!narrow_caps(prev, value, den, floors, caps) || den > caps.carry[1]))
        return false;
    // least_holders holds every least holder within top.
    return counted ? placed_powers_fit(caps, words.data(), n) : prime_powers_fit(caps, factors, least);
}

bool can_carry(const TermCaps& caps, ll prev, i128 den, const std::vector<DenPower>& factors) {
    // den divides lcm(e_1, ..., e_m) <= e_1 * ... * e_m.
    return den <= caps.carry[1] && prime_powers_fit(caps, prev, factors);
}

bool prime_powers_fit(const TermCaps& caps, ll prev, const std::vector<DenPower>& factors) {
    std::vector<ll> least;
    return least_holders(factors, prev, caps.cap[caps.terms], least) && prime_powers_fit(caps, factors, least);
}

bool prime_powers_fit(const TermCaps& caps, const std::vector<DenPower>& factors, const std::vector<ll>& least) {
    const int m = caps.terms;
    // Some term is a multiple of each prime power q of den (the terms with
    // fewer factors p add up to less p than den has), at least as large as
    // least_holder says. It lies at its first position or later, the first
    // whose cap reaches that; so the prime powers whose first position is j
    // or later divide e_j * ... * e_m, and those terms must have room for
    // them by count too (room_by_count). A term holds at most one prime
    // power above the square root of the largest cap.
    const ll top = caps.cap[m];
    std::array<HolderWord, MAX_POWERS> words;
    std::size_t n = 0;
    for (std::size_t i = 0; i < factors.size(); ++i) {
        if (least[i] > top) return false;
        if (n < words.size()) insert_decreasing(words.data(), n++, holder_word(least[i], factors[i].power));
    }
    if (factors.size() > MAX_POWERS) {
        // The product and the powers above the root count every power, the
        // room only the first MAX_POWERS.
        std::array<i128, LAST_LIMIT + 2> stranded;
        std::array<int, LAST_LIMIT + 2> wide;
        std::fill(stranded.begin(), stranded.begin() + m + 2, static_cast<i128>(1));
        std::fill(wide.begin(), wide.begin() + m + 2, 0);
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const ll q = factors[i].power;
            std::size_t j = 1;
            while (caps.cap[j] < least[i]) ++j;
            stranded[j] = times_at_most(stranded[j], q, DEN_CAP);
            if (q * q > top) ++wide[j];
        }
        i128 product = 1;
        int count = 0;
        for (int j = m; j >= 1; --j) {
            product = times_at_most(product, stranded[j], DEN_CAP);
            count += wide[j];
            if (product > caps.carry[j] || count > m - j + 1) return false;
        }
    }
    return placed_powers_fit(caps, words.data(), n);
}

ll lone_cofactor(ll num_mod, ll rest_mod, ll p) {
    // If a single term power * k holds power, no other term has as many
    // factors p, so power/d is 0 mod p for every other term d, and power
    // times the remainder, num / rest, is 1/k mod p: k = rest / num.
    if (p >= LONE_PRIMES) return 0;
    // Below 2^31 the product is 64-bit; the small primes have a table.
    const ll inverse = p < CANCELLING_PRIMES ? INVERSES[static_cast<std::size_t>(p)][static_cast<std::size_t>(num_mod)]
                                             : inverse_mod(num_mod, p);
    return rest_mod * inverse % p;
}

DenPower den_power(const Remainder& rem, ll p) {
    DenPower f{p, 0, 1};
    i128 rest = rem.den;
    ll left = 0;  // at the end, rest mod p
    for (;; ++f.exp, f.power *= p) {
        const i128 quotient = divide_small(rest, p, left);
        if (left != 0) break;
        rest = quotient;
    }
    if (f.exp != 0 && rem.num > 0) f.lone = lone_cofactor(mod_small(rem.num, p), left, p);
    return f;
}

std::vector<DenPower> den_powers(const Remainder& rem, const std::vector<PrimePower>& primes) {
    std::vector<DenPower> out;
    out.reserve(primes.size());
    for (const PrimePower& f : primes) out.push_back(den_power(rem, f.prime));
    return out;
}

void child_factors(const std::vector<DenPower>& parent, const ll* added, int added_count, const Remainder& child,
                   std::vector<DenPower>& out) {
    child_factors_with(parent, added, added_count, [&](ll p) { return den_power(child, p); }, out);
}

namespace {

void mark_multiples(Candidates range, ll q, std::vector<Shared>& out, auto&& mark) {
    for (ll d = (range.first + q - 1) / q * q; d <= range.last; d += q) mark(out[static_cast<std::size_t>(d - range.first)]);
}

// Marks what each d of the range holds of each power q of den alike:
// those d hold p as often as den does, unless they are multiples of one more
// p; and p cancels beyond q in the child only where d / q is the lone
// cofactor mod p (when it is known), so only those d take q into `equal`.
void mark_equal(const std::vector<DenPower>& factors, Candidates range, std::vector<Shared>& out) {
    for (const DenPower& f : factors) {
        const ll p = f.prime, q = f.power;
        if (q > range.last) continue;
        if (f.lone != 0) {
            // d = q * k with k = lone (mod p), so never a multiple of q * p.
            const ll k = first_lone((range.first + q - 1) / q, f);
            if (k <= range.last / q)
                for (ll d = k * q; d <= range.last; d += q * p) out[static_cast<std::size_t>(d - range.first)].equal *= q;
        } else {
            mark_multiples(range, q, out, [q](Shared& s) { s.equal *= q; });
            if (q <= range.last / p) mark_multiples(range, q * p, out, [q](Shared& s) { s.equal /= q; });
        }
    }
}

}  // namespace

void shared_factors(const std::vector<DenPower>& factors, Candidates range, std::vector<Shared>& out) {
    out.assign(static_cast<std::size_t>(range.last - range.first + 1), Shared{1, 1});
    // Every multiple of p^j, for j up to the exponent, takes one more p.
    for (const DenPower& f : factors) {
        const ll p = f.prime;
        ll q = p;
        for (int j = 1; j <= f.exp && q <= range.last; ++j) {
            mark_multiples(range, q, out, [p](Shared& s) { s.whole *= p; });
            if (q > range.last / p) break;
            q *= p;
        }
    }
    mark_equal(factors, range, out);
}

void equal_factors(const std::vector<DenPower>& factors, Candidates range, std::vector<Shared>& out) {
    out.assign(static_cast<std::size_t>(range.last - range.first + 1), Shared{0, 1});
    mark_equal(factors, range, out);
}

namespace {

// What carrying_terms looks for: products E of distinct prime powers of the
// denominator (by_size, largest first) with least <= E <= last, each taken
// only as far as its powers first reach least: the terms that hold a
// product beyond that at its lone cofactors hold it too, so its list holds
// theirs. whole[i] is the product of by_size[i..], or more than last; a
// branch that cannot reach least is not entered. `members` holds the powers
// in E.
struct ProductRange {
    const std::vector<DenPower>& by_size;
    std::vector<ll> whole;
    ll least, first, last;
    std::vector<const DenPower*> members;
};

// The terms of the range that hold a product's powers as the denominator
// does, at their lone cofactors where those are known: d = residue (mod
// modulus), residue the least such term of the range. Once the modulus
// passes the width of the range, the class holds no other term of it
// (modulus 0).
struct TermClass {
    ll residue;
    ll modulus;
};

// x^-1 mod n = p^k, for 0 <= x < n coprime to p: mod p from the table (or
// by Euclid), then lifted (Hensel: if y is the inverse mod p^j, y (2 - x y)
// is the inverse mod p^2j).
ll inverse_mod_power(ll x, ll p, int k, ll n) {
    const ll x_mod_p = x % p;
    ll y = p < CANCELLING_PRIMES ? INVERSES[static_cast<std::size_t>(p)][static_cast<std::size_t>(x_mod_p)]
                                 : inverse_mod(x_mod_p, p);
    for (int j = 1; j < k; j *= 2) y = mul_mod(y, (n + 2 - mul_mod(x, y, n)) % n, n);
    return y;
}

// Narrows the class to the terms that also hold f so: d = f.power * lone
// (mod f.power * p), or d = 0 (mod f.power) where the lone cofactor is not
// known. False when no term of the range is left in it; then no larger
// product through f has a term either, as its terms lie in this class.
bool narrow_class(const ProductRange& range, const DenPower& f, TermClass& terms) {
    const bool lone = f.lone != 0;
    // Below 2^47, as f.power <= 10^7.
    const ll n = lone ? f.power * f.prime : f.power;
    const ll target = lone ? f.power * f.lone : 0;
    if (terms.modulus == 0) return terms.residue % n == target;
    // Chinese remainders: residue + modulus * t = target (mod n), the two
    // moduli coprime. The new class's modulus and residue may pass 64 bits.
    const ll gap = ((target - terms.residue) % n + n) % n;
    const ll t = mul_mod(gap, inverse_mod_power(terms.modulus % n, f.prime, lone ? f.exp + 1 : f.exp, n), n);
    const i128 modulus = static_cast<i128>(terms.modulus) * n;
    const i128 residue = terms.residue + static_cast<i128>(terms.modulus) * t;
    // residue >= terms.residue >= first.
    const i128 least = residue - (residue - range.first) / modulus * modulus;
    if (least > range.last) return false;
    terms = {static_cast<ll>(least), modulus > range.last - range.first ? 0 : static_cast<ll>(modulus)};
    return true;
}

// Calls visit(E, terms) for each product the range asks for, with its
// powers in range.members and the class of its terms; false once visit has
// returned false.
template <typename Visit>
bool each_product(ProductRange& range, std::size_t i, ll product, TermClass terms, Visit& visit) {
    if (product * range.whole[i] < range.least) return true;  // both at most MAX_D + 1
    // Here product < least. Once the smallest power left does not fit,
    // neither does any other.
    if (i == range.by_size.size() || product > range.last / range.by_size.back().power) return true;
    const DenPower& f = range.by_size[i];
    TermClass with_f = terms;
    if (f.power <= range.last / product && narrow_class(range, f, with_f)) {
        range.members.push_back(&f);
        const ll with = product * f.power;
        const bool more = with >= range.least ? visit(with, with_f) : each_product(range, i + 1, with, with_f, visit);
        range.members.pop_back();
        if (!more) return false;
    }
    return each_product(range, i + 1, product, terms, visit);
}

// Whether d, in the class of the powers in `members`, holds those whose
// lone cofactor is not known exactly as the denominator does: the class
// only makes it a multiple of them.
bool holds_exactly(ll d, const std::vector<const DenPower*>& members) {
    for (const DenPower* f : members)
        if (f->lone == 0 && d / f->power % f->prime == 0) return false;
    return true;
}

}  // namespace

bool carrying_terms(const std::vector<DenPower>& factors, const Remainder& rem, i128 child_cap, Candidates next,
                    std::vector<ll>& out) {
    out.clear();
    const ll width = next.last - next.first + 1;
    // What d can cancel of the child is what it holds of the prime powers q
    // it shares whole with the denominator where d / q is their lone
    // cofactor (Shared): their product E, at most d. The child's
    // denominator, at least den / E, is within the cap only if E is at least
    // den / child_cap; and d is then E times an m fixed mod each prime of E.
    const i128 least_full = (rem.den + child_cap - 1) / child_cap;
    if (least_full > next.last) return true;
    // Below 2, every term would be listed: the scan is as quick.
    if (least_full < 2) return false;
    std::vector<DenPower> by_size = factors;
    std::sort(by_size.begin(), by_size.end(), [](const DenPower& x, const DenPower& y) { return x.power > y.power; });
    ProductRange range{by_size, std::vector<ll>(by_size.size() + 1, 1), static_cast<ll>(least_full), next.first, next.last, {}};
    for (std::size_t i = by_size.size(); i-- > 0;)
        range.whole[i] = range.whole[i + 1] > next.last / by_size[i].power ? next.last + 1 : range.whole[i + 1] * by_size[i].power;
    auto budget = width / LISTED_PER_TERM;
    // In double, with a margin in favour of d.
    const double den_value = to_double(rem.den) * (1.0 - MARGIN), cap_value = to_double(child_cap) * (1.0 + MARGIN);
    auto visit = [&](ll product, TermClass terms) {
        // The class holds a term of the range (narrow_class): its residue.
        const ll step = terms.modulus == 0 ? next.last + 1 : terms.modulus;
        const bool all_lone =
            std::all_of(range.members.begin(), range.members.end(), [](const DenPower* f) { return f->lone != 0; });
        for (ll d = terms.residue; d <= next.last; d += step) {
            if (--budget < 0) return false;
            if (!all_lone && !holds_exactly(d, range.members)) continue;
            // d = g k with g = gcd(den, d): num * d - den = g (num * k - den / g),
            // and the child's denominator is (den / g)(d / h) for
            // h = gcd(num * k - den / g, g) (rule 6). Worked out modulo g in
            // 64 bits: subtract_unit's 128-bit remainder cost 2-3% of 9/2's tree.
            // As product divides both, g = product * gcd(den mod d / product, d / product).
            const ll g = product * static_cast<ll>(binary_gcd(static_cast<std::uint64_t>(mod_small(rem.den, d) / product),
                                                               static_cast<std::uint64_t>(d / product)));
            // The child's denominator is at least (den / g)(d / g): most d
            // that reach here fail that already.
            if (den_value * static_cast<double>(d) > cap_value * static_cast<double>(g) * static_cast<double>(g)) continue;
            ll unused = 0;
            const i128 rest = divide_small(rem.den, g, unused);
            const auto modulus = static_cast<std::uint64_t>(g);
            const auto left = (static_cast<std::uint64_t>(mod_small(rem.num, g)) * static_cast<std::uint64_t>(d / g) % modulus +
                               modulus - static_cast<std::uint64_t>(mod_small(rest, g))) %
                              modulus;
            const auto h = static_cast<ll>(gcd_positive(static_cast<i128>(left), g));
            if (times_at_most(rest, d / h, child_cap + 1) <= child_cap) out.push_back(d);
        }
        return --budget >= 0;
    };
    const TermClass every{next.first, next.last > next.first ? 1 : 0};
    if (!each_product(range, 0, 1, every, visit)) return false;
    // A term that holds several such E at their lone cofactors is met once
    // for each.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

}  // namespace egyptian
