#include "solver/search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include "solver/carry.hpp"
#include "solver/impossible.hpp"
#include "solver/last_terms.hpp"
#include "solver/prime_split.hpp"
#include "solver/wide.hpp"

namespace egyptian {

namespace {

// Relative margin for the floating-point bounds: far above their rounding
// error (under 1e-14 for sums of at most 101 terms), so a bound computed with
// it never excludes a denominator that exact arithmetic would admit.
constexpr double MARGIN = 1e-12;

// Looking at the clock and at what the searches beside this one have found
// costs tens of nanoseconds, a step a microsecond or more (tens of them
// under a large bound), so they are looked at once per this many steps,
// starting with the first. Once per 4,096, `--time-limit 2` ended 9/2 after
// 2.2 s to 2.5 s; once per 256, after 2.03 s to 2.07 s, and 22/5 and 13/3
// take 0.81 and 0.67 of the time, as the walkers take up each other's
// solutions sooner.
constexpr unsigned STEPS_PER_POLL = 256;

// A walker waiting for the probes looks at the clock this often, for a
// request to stop.
constexpr auto PROBE_WAIT = std::chrono::milliseconds(50);

// Past the coprime run, the gcd of the denominator with the next terms is
// marked off by its prime powers (under two steps a term), this many terms at
// a time, instead of taking a division and a gcd each. A longer run of terms
// is first listed from the prime powers of the denominator (carrying_terms).
constexpr ll MARKED_TERMS = 1024;

// Past the run, the cap on what the later terms carry is read again once the
// next term is a 1/RECAP_STEP part beyond where it was last read.
constexpr ll RECAP_STEP = 64;

// Where every term must be a multiple of `required` (a split's branch) of at
// least this, and fewer than MARKED_TERMS of them lie past the run, those
// are stepped through, a gcd each, instead of marking every term of the
// range: marking costs under two steps a term and a gcd a few tens, so
// stepping pays where one term in this many is a multiple. 9/9398867 asks
// for multiples of 118,973 over millions of terms.
constexpr ll STEPPED_REQUIRED = 32;

// 1/d + 1/(d+1) + ... + 1/(d+terms-1), in increasing order of denominator.
double harmonic_run(ll d, int terms) {
    double sum = 0.0;
    for (int i = 0; i < terms; ++i) sum += 1.0 / static_cast<double>(d + i);
    return sum;
}

// The largest d <= high for which `terms` distinct unit fractions starting at
// 1/d can still reach `value`, when every d <= low can: never below the
// exact answer, so no admissible d is cut off.
ll harmonic_last(double value, int terms, ll low, ll high) {
    const double target = value * (1.0 - MARGIN);
    auto reaches = [&](ll d) { return harmonic_run(d, terms) >= target; };
    if (high <= low || reaches(high)) return high;
    // low qualifies (or is 0, below every candidate), high does not.
    while (high - low > 1) {
        const ll mid = low + (high - low) / 2;
        (reaches(mid) ? low : high) = mid;
    }
    return low;
}

// The smallest admissible d >= from (beyond MAX_D when there is none below it).
ll next_admissible(const Search& search, ll from) {
    // Outside prime splits every d is admissible; no division is needed.
    if (search.required == 1 && search.settled.empty()) return from;
    ll d = (from + search.required - 1) / search.required * search.required;
    while (d <= MAX_D && !admissible(search, d)) d += search.required;
    return d;
}

void visit(Search& search, const Remainder& rem, int depth, TermCaps* known, bool factors_due);

// Searches what the next term d leaves, with d on the path, and with the
// child's caps when the parent has worked them out (`known`). The child
// works out its prime powers once it needs them.
void search_child(Search& search, const Remainder& child, int depth, ll d, TermCaps* known = nullptr) {
    search.path.push_back(d);
    visit(search, child, depth + 1, known, true);
    search.path.pop_back();
    search.path_primes.truncate(search.path.size());
}

// The prime powers of a node's denominator, from its parent's: only the
// primes of the last term can change.
void work_out_factors(Search& search, const Remainder& rem, int depth) {
    const DistinctPrimes primes = distinct_primes(search.path.back());
    child_factors(search.den_factors[depth - 1], primes.primes.data(), primes.count, rem, search.den_factors[depth]);
}

// A remainder's value in double, to within a relative 1e-15.
double value_of(const Remainder& rem) { return to_double(rem.num) / to_double(rem.den); }

// What a next term d leaves of rem, in double: from its exact numerator, as
// the caps need it to within a relative 1e-15.
double value_after(const Remainder& rem, ll d) {
    const i128 left = rem.num * d - rem.den;
    return to_double(left) / (to_double(rem.den) * static_cast<double>(d));
}

// The largest denominator that the terms after a next term d can carry,
// for the child it leaves: the product of the child's caps, which are set
// in `caps` (0 when they leave no room).
i128 carried_after(const Search& search, const Remainder& child, int terms_after, ll d, TermCaps& caps) {
    if (!term_caps(search.bound, d, value_of(child), terms_after, caps)) return 0;
    return caps.carry[1];
}

// At least carried_after(d), and falling as d rises (term_caps_from): what
// the terms after a run of next terms can carry is read off its first.
i128 carried_after_falling(const Search& search, const Remainder& rem, int terms_after, ll d) {
    TermCaps caps;
    if (!term_caps_from(search.bound, d + 1, value_after(rem, d), terms_after, caps)) return 0;
    return caps.carry[1];
}

// A next term d and what the terms after it can carry (at = 0: none yet).
struct CarriedAt {
    ll at = 0;
    i128 carried = 0;
};

// The last d in next whose child, if d is coprime to den (child denominator
// den * d), the terms after it can carry; next.first - 1 when none. That
// denominator rises with d and what the later terms can carry falls (each
// must add more, above a larger d), so the d that fit form a run from the
// first candidate; a d that fails ends it. In long searches most nodes fit
// no coprime d at all and the rest a few, so the first candidate is tried
// first, then steps that double from it, then a bisection of the last step.
// `failed` is the last d found not to fit, with what the terms after it
// carry.
ll last_coprime_fit(const Search& search, const Remainder& rem, int rem_steps, Candidates next, CarriedAt& failed) {
    auto fits = [&](ll d) {
        const i128 carried = carried_after_falling(search, rem, rem_steps - 1, d);
        if (times_at_most(rem.den, d, DEN_CAP) <= carried) return true;
        failed = {d, carried};
        return false;
    };
    if (!fits(next.first)) return next.first - 1;
    ll low = next.first, high = next.last + 1;  // low fits; high, if in next, does not
    for (ll step = 1; low < next.last; step *= 2) {
        const ll probe = std::min(low + step, next.last);
        if (!fits(probe)) {
            high = probe;
            break;
        }
        low = probe;
    }
    while (high - low > 1) {
        const ll mid = low + (high - low) / 2;
        (fits(mid) ? low : high) = mid;
    }
    return low;
}

// The plain step: every admissible next term up to `most` in increasing
// order, each followed by the search of what it leaves.
//
// The terms after d carry at most carried_after(d) of the child's
// denominator, which is den * d / G for a G that divides g^2, g = gcd(den, d),
// and so at least (den/g)(d/g). The coprime d that fit form a run from the
// first candidate; above it only d that share a large factor with den can
// fit: what they share is marked off from den's prime powers when the range
// is short, and listed from products of them when it is wide.
void scan_next_term(Search& search, const Remainder& rem, int depth, ll most) {
    const int rem_steps = search.limit - depth;
    auto successors = [&] {
        Candidates range = get_successors(search, rem, depth);
        range.last = std::min(range.last, most);
        return range;
    };
    Candidates next = successors();
    if (next.first > next.last) return;
    CarriedAt run_end;
    const ll run_last = search.carry_rules ? last_coprime_fit(search, rem, rem_steps, next, run_end) : next.last;
    const ll bound_at_start = search.bound;
    // What the terms after the first d past the run can carry: at least what
    // they can after any later d (their caps fall as d rises).
    i128 past_cap = 0;
    // A better solution tightens both ends of the range.
    auto try_term = [&](ll d, ll shared) {
        const ll bound_before = search.bound;
        Remainder child;
        if (!subtract_unit(rem, d, shared, search.den_cap, child)) {
            // Too wide for 128 bits, unless the bound already rules it out.
            if (search.den_bound[rem_steps - 1] <= search.den_cap) return true;
            search_wide_child(search, rem, depth, d);
        } else if (d <= run_last) {
            search_child(search, child, depth, d);
        } else {
            // Past the run, the child has to be checked against its own caps,
            // which it then takes as they are; most fail the looser past_cap
            // already.
            TermCaps caps;
            if (child.den > past_cap || child.den > carried_after(search, child, rem_steps - 1, d, caps)) return true;
            search_child(search, child, depth, d, rem_steps - 1 >= 3 ? &caps : nullptr);
        }
        if (search.stopped || search.branch_settled) return false;
        if (search.bound != bound_before) next = successors();
        return true;
    };
    for (ll d = next_admissible(search, next.first); d <= std::min(run_last, next.last); d = next_admissible(search, d + 1)) {
        if (!try_term(d, static_cast<ll>(gcd_positive(mod_small(rem.den, d), d)))) return;
        d = std::max(d, next.first - 1);
    }
    const Candidates rest{std::max(run_last + 1, next.first), next.last};
    if (rest.first > rest.last) return;
    // Read off at cap_at, past_cap holds for every d >= cap_at. Past the run,
    // only d with g = gcd(den, d) > 1 can fit it: tried in double, with a
    // margin in favour of d, before the exact subtraction.
    ll cap_at = rest.first;
    double per_term = 0.0;
    auto read_cap = [&](ll d) {
        cap_at = d;
        // The run's end may have read it already, under the same bound.
        const bool known = d == run_end.at && search.bound == bound_at_start;
        past_cap = known ? run_end.carried : carried_after_falling(search, rem, rem_steps - 1, d);
        per_term = past_cap == 0 ? std::numeric_limits<double>::infinity()
                                 : to_double(rem.den) / to_double(past_cap) * (1.0 - MARGIN);
    };
    read_cap(rest.first);
    if (past_cap == 0) return;
    // The child's denominator is at least (den/g)(d/equal) (Shared), so
    // d needs g * equal >= d * den / past_cap; as g <= d, equal >= den /
    // past_cap, and as equal <= d, no d in the range fits once that is
    // above it (a fifth of the nodes with four terms left that get here).
    if (per_term > static_cast<double>(rest.last)) return;
    auto shares_enough = [&](ll d, Shared shared) {
        return static_cast<double>(shared.whole) * static_cast<double>(shared.equal) >= per_term * static_cast<double>(d);
    };
    auto try_shared = [&](ll d, Shared shared) {
        auto too_little = [&] { return !shares_enough(d, shared); };
        if (shared.whole == 1 || too_little()) return true;
        // The cap falls along the range: far from where it was read, it is
        // read again at d before the exact test. Once it leaves no room,
        // no later d fits.
        if (d - cap_at > cap_at / RECAP_STEP) {
            read_cap(d);
            if (past_cap == 0) return false;
            if (too_little()) return true;
        }
        // try_term checks the child's exact denominator against past_cap.
        return try_term(d, shared.whole);
    };
    // The shared factors are marked off a block of terms at a time. Most
    // terms share too little even for the cap at the block's start (the cap
    // only falls): those that may not are picked out first, without a branch
    // each, into the list that carrying_terms would have filled.
    auto try_marked = [&] {
        std::vector<Shared>& shared = search.shared[depth];
        std::vector<ll>& picked = search.next_terms[depth];
        for (ll start = rest.first; start <= next.last;) {
            const ll end = std::min(next.last, start + MARKED_TERMS - 1);
            // Above a share of 1, d needs equal * d, which is at least
            // whole * equal, to reach it: the few d whose equal part does have
            // their gcd worked out alone, rather than every term's marked.
            const bool few = per_term > 1.0;
            if (few) equal_factors(search.den_factors[depth], {start, end}, shared);
            else shared_factors(search.den_factors[depth], {start, end}, shared);
            picked.resize(shared.size());
            std::size_t count = 0;
            for (std::size_t i = 0; i < shared.size(); ++i) {
                const ll d = start + static_cast<ll>(i);
                if (few) {
                    if (!shares_enough(d, Shared{d, shared[i].equal})) continue;
                    shared[i].whole = static_cast<ll>(gcd_positive(mod_small(rem.den, d), d));
                }
                picked[count] = static_cast<ll>(i);
                count += shares_enough(d, shared[i]) ? 1 : 0;
            }
            for (std::size_t j = 0; j < count; ++j) {
                const ll d = start + picked[j];
                if (d > next.last) return;
                if (d < next.first || !admissible(search, d)) continue;
                if (!try_shared(d, shared[static_cast<std::size_t>(picked[j])])) return;
            }
            start = std::max(end + 1, next.first);
        }
    };
    // Only the multiples a demand admits, each with its gcd.
    auto try_multiples = [&] {
        for (ll d = next_admissible(search, rest.first); d <= next.last; d = next_admissible(search, d + 1)) {
            // Without the powers marked, all of g may be held equally.
            const auto g = static_cast<ll>(gcd_positive(mod_small(rem.den, d), d));
            if (!try_shared(d, Shared{g, g})) return;
            d = std::max(d, next.first - 1);
        }
    };
    if (search.required >= STEPPED_REQUIRED && (rest.last - rest.first) / search.required < MARKED_TERMS)
        return try_multiples();
    if (rest.last - rest.first < MARKED_TERMS) return try_marked();
    // The list holds every term that may fit, admissible or not: a demand
    // that terms be multiples of `required` is checked as it is read.
    std::vector<ll>& listed = search.next_terms[depth];
    if (carrying_terms(search.den_factors[depth], rem, past_cap, rest, listed)) {
        for (const ll d : listed) {
            if (d > next.last) return;
            if (d < next.first || !admissible(search, d)) continue;
            if (!try_term(d, static_cast<ll>(gcd_positive(mod_small(rem.den, d), d)))) return;
        }
        return;
    }
    try_marked();
}

}  // namespace

void TermPrimes::update(const std::vector<ll>& terms, std::size_t count) {
    if (primes.size() < count) {
        primes.resize(count);
        top.resize(count);
    }
    for (; valid < count; ++valid) {
        primes[valid] = distinct_primes(terms[valid]);
        const ll own = primes[valid].count == 0 ? 1 : primes[valid].primes[primes[valid].count - 1];
        top[valid] = valid == 0 ? own : std::max(top[valid - 1], own);
    }
}

ll prev_den(const Search& search) { return search.path.empty() ? 0 : search.path.back(); }

bool admissible(const Search& search, ll d) {
    if (search.required != 1 && d % search.required != 0) return false;
    for (const ll power : search.settled)
        if (d % power == 0) return false;
    return true;
}

namespace {

// Takes up the best solution found beside the search when it is better than
// the search's own. Its place in lexicographic order is not known, so a tie
// may still come first: the bound keeps its largest denominator. Every
// branch the search has passed held nothing better than its own best, and
// what is left is searched for everything at most that bound, so the search
// still ends with the best of all.
void take_beside(Search& search) {
    std::vector<ll> found;
    {
        const std::lock_guard lock(search.beside->mutex);
        search.seen = search.beside->serial.load(std::memory_order_relaxed);
        if (!better_than(search.beside->best, search.best)) return;
        found = search.beside->best;
    }
    search.best = std::move(found);
    search.best_from_beside = true;
    set_bound(search, std::min(search.bound, search.best.back()));
}

// A probe's bound stays below the best found beside it. It falls no
// further: a bound already below the best promises a better solution, and
// on eight threads 9/2's walkers came down to 1,413,600 within half a
// minute of their first solution, a thirty-second of which is below the
// answer.
void follow_beside(Search& search) {
    ll largest = 0;
    {
        const std::lock_guard lock(search.beside->mutex);
        search.seen = search.beside->serial.load(std::memory_order_relaxed);
        if (search.beside->best.empty()) return;
        largest = search.beside->best.back();
    }
    if (largest - 1 < search.bound) set_bound(search, largest - 1);
}

// A probing walker that has met a solution under its bound, found beside
// it, takes it up as any walker does and walks on as one: under that bound
// every subtree it takes is searched for all that can still be the answer.
void take_beside_probing(Search& search) {
    {
        const std::lock_guard lock(search.beside->mutex);
        if (search.beside->best.empty() || search.beside->best.back() > search.bound) return;
    }
    search.probing = false;
    take_beside(search);
}

// Adds a solution to those shared with the searches beside this one.
void share(SharedBest& beside, const std::vector<ll>& solution) {
    {
        const std::lock_guard lock(beside.mutex);
        if (!better_than(solution, beside.best)) return;
        if (beside.best.empty()) beside.first_found = std::chrono::steady_clock::now();
        beside.best = solution;
        beside.serial.fetch_add(1, std::memory_order_relaxed);
    }
    beside.changed.notify_all();
}

// The progress display shows the smallest largest denominator found so far
// under the limit, by whichever search found it.
void show_best(const SearchControl* control, ll largest) {
    if (control == nullptr || control->best_max == nullptr) return;
    std::atomic<ll>& shown = *control->best_max;
    ll seen = shown.load(std::memory_order_relaxed);
    while ((seen == 0 || largest < seen) && !shown.compare_exchange_weak(seen, largest, std::memory_order_relaxed)) {
    }
}

}  // namespace

std::string subtree_key(int depth, ll prev) {
    std::string key(sizeof depth + sizeof prev, '\0');
    std::memcpy(key.data(), &depth, sizeof depth);
    std::memcpy(key.data() + sizeof depth, &prev, sizeof prev);
    return key;
}

bool at_share(const Search& search, int terms) {
    return search.shares_out && terms == search.shared_terms && search.open_splits == 0;
}

namespace {

// The bound that the search finds every solution under which can still be
// the answer. After a solution of its own outside splits, at one above its
// bound, everything it walks comes later in lexicographic order, so a tie
// with that solution loses too.
ll covered(const Search& search) {
    const bool own_next = !search.best.empty() && !search.best_from_beside && search.best.back() == search.bound + 1;
    return own_next ? search.bound + 1 : search.bound;
}

}  // namespace

bool takes_subtree(Search& search, std::string key) {
    // A retired walker has finished the subtree it held: it ends its walk
    // here, outside every subtree taken, and the others take this one.
    if (search.retired) {
        search.stopped = true;
        return false;
    }
    SharedBest& beside = *search.beside;
    const ll cover = covered(search);
    const std::lock_guard lock(beside.mutex);
    if (beside.walks_closed) return false;
    const auto [at, fresh] = beside.taken.try_emplace(std::move(key), Taken{1, cover});
    if (fresh) return true;
    Taken& taken = at->second;
    ++taken.met;
    // Taken by a probe under a lower bound than this search's: searched
    // again here, under this one.
    if (taken.cover < search.bound) {
        taken.cover = cover;
        return true;
    }
    // A key forgotten too soon (met twice by one walker, along two paths)
    // only has its subtree searched again.
    if (taken.met >= beside.walkers) beside.taken.erase(at);
    return false;
}

namespace {

// Whether a probing walker, once the limit's own walk has ended, can change
// nothing more: its bound is below every walker's (at least the best's
// largest denominator less one, and the best only falls), so that walk met
// each subtree the probe had taken under a lower bound than its own and
// searched it again (takes_subtree), and no subtree is taken any more.
bool outpaced(const Search& search) {
    const std::lock_guard lock(search.beside->mutex);
    return !search.beside->best.empty() && search.bound + 1 < search.beside->best.back();
}

bool asked_to_stop(const SearchControl& control) {
    return (control.stop != nullptr && control.stop->load(std::memory_order_relaxed)) ||
           std::chrono::steady_clock::now() >= control.deadline;
}

// A walker beside the limit's own thread waits while the probes walk with
// no solution under their cap: its subtrees, searched under a bound far
// above theirs, cost far more and prove less than the probes' walk. It
// waits for as long at most as the limit had run before the probes, as
// under a cap below the answer they find nothing. Once a solution is known
// under their cap, the probes walk on as walkers in its place, and it
// retires.
void wait_for_probes(Search& search) {
    SharedBest& beside = *search.beside;
    std::unique_lock lock(beside.mutex);
    const auto solved = [&] { return !beside.best.empty() && beside.best.back() <= beside.probe_cap; };
    const auto until = beside.probes_started + (beside.probes_started - beside.started);
    while (beside.probes_walking > 0 && !solved() && !beside.walks_closed) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        if (asked_to_stop(*search.control)) {
            search.stopped = true;
            return;
        }
        beside.changed.wait_until(lock, std::min(until, now + PROBE_WAIT));
    }
    if (!solved()) return;
    search.retired = true;
    // It meets no more shares, so each is forgotten once the others have.
    --beside.walkers;
}

}  // namespace

bool should_stop(Search& search) {
    if (search.stopped) return true;
    if (search.control == nullptr || search.steps++ % STEPS_PER_POLL != 0) return false;
    search.stopped = asked_to_stop(*search.control) || search.stats.nodes >= search.control->node_limit;
    if (search.beside == nullptr || search.stopped) return search.stopped;
    if (search.yields && !search.retired) wait_for_probes(search);
    if (search.stopped) return true;
    // A probe ends with the main search.
    if (search.probing) search.stopped = search.beside->done.load(std::memory_order_relaxed);
    if (!search.stopped && search.probing && search.shares_out && search.beside->walks_closed.load())
        search.retired = search.stopped = outpaced(search);
    // Inside a split the bound follows the split's own rules.
    const bool news = search.open_splits == 0 && search.beside->serial.load(std::memory_order_relaxed) != search.seen;
    if (search.stopped || !news) return search.stopped;
    if (!search.probing) take_beside(search);
    else if (search.shares_out) take_beside_probing(search);
    else follow_beside(search);
    return search.stopped;
}

long long nodes_in_splits(const SearchStats& stats) {
    return std::accumulate(stats.in_splits_by_root.begin(), stats.in_splits_by_root.end(), 0LL);
}

void count_node(Search& search, int terms) {
    const auto at = static_cast<std::size_t>(terms);
    ++search.stats.nodes;
    ++search.stats.by_terms_left[at];
    if (search.open_splits == 0) {
        ++search.stats.outside_splits[at];
        return;
    }
    ++search.stats.in_splits_by_root[static_cast<std::size_t>(search.split_root_terms)];
}

bool better_than(const std::vector<ll>& a, const std::vector<ll>& b) {
    return b.empty() || a.back() < b.back() || (a.back() == b.back() && a < b);
}

void set_bound(Search& search, ll bound) {
    search.bound = bound;
    i128 product = 1;
    double sum = 0.0;
    search.den_bound[0] = 1;
    search.min_sum[0] = 0.0;
    for (int k = 1; k <= LAST_LIMIT; ++k) {
        const ll term = bound - (k - 1);
        if (term < 1) {
            product = 0;
            sum = std::numeric_limits<double>::infinity();
        } else if (product != 0) {
            product = times_at_most(product, term, DEN_CAP);
            sum += 1.0 / static_cast<double>(term);
        }
        search.den_bound[k] = product;
        search.min_sum[k] = sum;
    }
}

void record(Search& search, std::initializer_list<ll> tail) {
    std::vector<ll> solution = search.path;
    solution.insert(solution.end(), tail);
    if (!search.fixed.empty()) {
        solution.insert(solution.end(), search.fixed.begin(), search.fixed.end());
        std::sort(solution.begin(), solution.end());
    }
    // Nothing later in this branch can have a smaller largest denominator
    // than the floor, and what it finds comes later in lexicographic order.
    if (search.open_splits > 0 && solution.back() == search.floor) search.branch_settled = true;
    if (!better_than(solution, search.best)) return;
    search.best = std::move(solution);
    search.best_from_beside = false;
    ++search.best_serial;
    show_best(search.control, search.best.back());
    if (search.beside != nullptr) share(*search.beside, search.best);
    if (search.probing && !search.shares_out) {
        set_bound(search, search.best.back() / PROBE_DIVISOR);
        return;
    }
    search.probing = false;
    // Outside any split, solutions come in lexicographic order, so one with
    // the same largest denominator would lose the tie: only a smaller one is
    // wanted. Inside a split a tie may still come first in that order.
    set_bound(search, search.best.back() - (search.open_splits == 0 ? 1 : 0));
}

ll bound_first(const Search& search, const Remainder& rem, int terms) {
    if (terms == 2) {
        // Exact: 1/d <= r/s - 1/B  <=>  d * (r*B - s) >= s*B.
        const i128 excess = rem.num * search.bound - rem.den;
        if (excess <= 0) return MAX_D + 1;
        const i128 first = (rem.den * search.bound + excess - 1) / excess;
        return static_cast<ll>(std::min<i128>(first, MAX_D + 1));
    }
    return bound_first(search, value_of(rem), terms);
}

ll bound_first(const Search& search, double value, int terms) {
    const double rest = search.min_sum[terms - 1];
    const double room = value - rest + MARGIN * (value + rest);
    if (!(room > 0.0)) return MAX_D + 1;
    const double first = std::ceil(1.0 / room * (1.0 - MARGIN));
    return first > static_cast<double>(MAX_D) ? MAX_D + 1 : static_cast<ll>(first);
}

bool subtract_unit(const Remainder& rem, ll d, Remainder& out) {
    return subtract_unit(rem, d, static_cast<ll>(gcd_positive(mod_small(rem.den, d), d)), DEN_CAP, out);
}

bool subtract_unit(const Remainder& rem, ll d, ll g1, i128 den_cap, Remainder& out) {
    const i128 new_num = rem.num * d - rem.den;
    // gcd(new_num, den) = gcd(d, den) = g1 because gcd(num, den) = 1, and
    // likewise gcd(new_num, d) = g1; so gcd(new_num, den * d) divides g1^2, and
    // as g1^2 divides den * d it equals gcd(new_num, g1^2). It is a multiple
    // of g1, and g / g1 divides d.
    // With new_num = g1 * t, g = g1 * h for h = gcd(t, g1); g1 and h are
    // below 2^32 (at most d), so each quotient is a few 64-bit divisions.
    ll unused = 0;
    const i128 t = divide_small(new_num, g1, unused);
    const auto h = static_cast<ll>(gcd_positive(mod_small(t, g1), g1));
    const i128 left = divide_small(rem.den, g1, unused);
    const i128 right = d / h;
    if (times_at_most(left, right, den_cap + 1) > den_cap) return false;
    out = {divide_small(t, h, unused), left * right};
    return true;
}

Search make_search(int limit, const std::vector<DenPower>& start_factors) {
    Search search;
    search.limit = limit;
    search.path.reserve(limit);
    search.best.reserve(limit);
    search.fixed.reserve(limit);
    search.den_factors.resize(static_cast<std::size_t>(limit) + 1);
    search.den_factors[0] = start_factors;
    search.next_terms.resize(static_cast<std::size_t>(limit) + 1);
    search.shared.resize(static_cast<std::size_t>(limit) + 1);
    for (const DenPower& f : start_factors) search.start_primes.push_back(f.prime);
    set_bound(search, MAX_D);
    return search;
}

Candidates get_successors(const Search& search, const Remainder& rem, int depth) {
    const int rem_steps = search.limit - depth;
    const i128 m = rem_steps;
    RangeFacts facts;
    facts.value = value_of(rem);
    facts.den_over_num = quotient_at_most(rem.den, rem.num, MAX_D);
    facts.first_by_bound = bound_first(search, rem, rem_steps);
    facts.reach = quotient_at_most(m * rem.den, rem.num, MAX_D);
    const i128 sure_num = 2 * m * rem.den - (m - 1) * rem.num;
    facts.sure = sure_num <= 0 ? 0 : quotient_at_most(sure_num, 2 * rem.num, MAX_D);
    return next_range(search, depth, facts);
}

Candidates next_range(const Search& search, int depth, const RangeFacts& facts) {
    const int rem_steps = search.limit - depth;
    const ll last_d = prev_den(search) + 1;
    // Each of the rem_steps terms is below num/den, so 1/d < num/den.
    const ll first = std::max({last_d, facts.den_over_num + 1, facts.first_by_bound});
    // The largest of the terms, at least d + rem_steps - 1, is at most the bound.
    const ll cap = search.bound - (rem_steps - 1);
    if (first > cap) return {first, first - 1};
    // terms/d >= the run from d, so d <= terms * den / num. The run from d is
    // at least terms / (d + (terms - 1)/2) (1/x is convex), so every
    // d <= (2 * terms * den - (terms - 1) * num) / (2 * num) qualifies.
    const ll high = std::min(cap, facts.reach);
    return {first, harmonic_last(facts.value, rem_steps, std::min(high, facts.sure), high)};
}

namespace {

// Hands the subtree of a node to a walker at the end of its walk, when one
// is waiting for it (or always, under SearchControl::hand_every): false
// when none is, and the search goes on into it. The node's own prime powers
// are still to be worked out, from its parent's.
bool hand_over(Search& search, const Remainder& rem, int depth) {
    SharedBest& beside = *search.beside;
    const bool every = search.control->hand_every;
    if (!every && beside.idle.load(std::memory_order_relaxed) == 0) return false;
    {
        const std::lock_guard lock(beside.mutex);
        if (!every && beside.idle.load(std::memory_order_relaxed) <= static_cast<int>(beside.handed.size())) return false;
        beside.handed.push_back(Handed{search.path, rem, depth, search.den_factors[static_cast<std::size_t>(depth) - 1]});
    }
    beside.handed_ready.notify_one();
    ++search.stats.handed;
    return true;
}

// Whether a search hands the subtree of a node with `terms` left to a
// walker at the end of its walk (hand_over), which then searches it: at its
// hand level if it shares out the limit (a search of a handed subtree has
// only its root there), and further down in a subtree that it has walked
// long.
bool handed_over(Search& search, const Remainder& rem, int depth, int terms) {
    if (terms > search.hand_level || terms < HANDED_LEAST || (search.hand_level - terms) % HANDED_BELOW != 0) return false;
    const auto at = static_cast<std::size_t>(terms);
    const bool handing = terms == search.hand_level
                             ? search.shares_out
                             : search.control->hand_every || search.stats.nodes - search.entered_at[at + HANDED_BELOW] > LONG_SUBTREE;
    if (handing && hand_over(search, rem, depth)) return true;
    search.entered_at[at] = search.stats.nodes;
    return false;
}

// dfs, with the node's caps when its parent has worked them out, and with
// its prime powers still to work out when `factors_due`.
void visit(Search& search, const Remainder& rem, int depth, TermCaps* known, bool factors_due) {
    const int rem_steps = search.limit - depth;
    if (search.hands_over && factors_due && search.open_splits == 0 && handed_over(search, rem, depth, rem_steps)) return;
    count_node(search, rem_steps);
    if (should_stop(search) || search.branch_settled) return;
    // The terms still to come cancel the remainder's denominator, so it divides
    // the lcm of rem_steps numbers <= bound.
    if (rem.den > search.den_bound[rem_steps]) return;
    if (rem_steps == 1) return one_term(search, rem);
    if (rem_steps == 2) return two_terms(search, rem);
    // The terms still to come must carry the denominator.
    // The largest next term they allow, and what the terms after it can
    // carry at most (0: not worked out).
    ll most = MAX_D;
    i128 carried_later = 0;
    if (search.carry_rules) {
        TermCaps own;
        TermCaps& caps = known != nullptr ? *known : own;
        const double value = value_of(rem);
        // Every term still to come is at least the first, and the first at
        // least what leaves the others, at most the bound, room to add the
        // rest: far above the path's last near the bound.
        const ll prev = std::max(prev_den(search), bound_first(search, value, rem_steps) - 1);
        if (known != nullptr ? !node_caps_within(prev, value, rem.den, caps)
                             : !node_caps(search.bound, prev, value, rem.den, rem_steps, caps))
            return;
        if (factors_due) work_out_factors(search, rem, depth);
        if (!node_holders_fit(prev, value, rem.den, search.den_factors[depth], search.least_holders, caps)) return;
        most = caps.cap[1];
        carried_later = caps.carry[2];
    } else if (factors_due) {
        work_out_factors(search, rem, depth);
    }
    if (at_share(search, rem_steps)) {
        std::string key = subtree_key(depth, prev_den(search));
        key.push_back('n');  // 128-bit; never the same node as a wide one
        key.append(reinterpret_cast<const char*>(&rem.num), sizeof rem.num);
        key.append(reinterpret_cast<const char*>(&rem.den), sizeof rem.den);
        if (!takes_subtree(search, std::move(key))) return;
    }
    if (search.split_on_primes && split_on_prime(search, rem, depth, carried_later)) return;
    scan_next_term(search, rem, depth, most);
}

}  // namespace

void dfs(Search& search, const Remainder& rem, int depth) { visit(search, rem, depth, nullptr, false); }

namespace {

constexpr auto NEVER = std::chrono::steady_clock::duration::max();

// How many probes search beside `walkers` walkers.
int probes_beside(int walkers) { return std::max(LEAST_PROBES, walkers / WALKERS_PER_PROBE); }

}  // namespace

namespace {

// How many of a tree's nodes may lie above its shares: SHARE_TOP of them,
// SMALL_TOP of a small tree.
long long most_above(const TreeShape& shape) {
    long long total = 0;
    for (const long long nodes : shape) total += nodes;
    const double top = total < SMALL_TREE ? SMALL_TOP : SHARE_TOP;
    return static_cast<long long>(top * static_cast<double>(total));
}

// The lowest level from `least` up whose nodes and those above are at most
// most_above, where that is below `highest`; `highest` itself where there
// is no shape.
int lowest_share(const TreeShape& shape, int limit, int least, int highest) {
    const long long most = most_above(shape);
    if (std::all_of(shape.begin(), shape.end(), [](long long nodes) { return nodes == 0; })) return highest;
    long long above = 0;
    int level = highest;
    for (int t = limit - 1; t >= least; --t) {
        above += shape[static_cast<std::size_t>(t)];
        if (above > most) break;
        level = std::min(level, t);
    }
    return level;
}

}  // namespace

int share_level(const TreeShape& shape, int limit) {
    return lowest_share(shape, limit, SHARED_LEAST, std::max(SHARED_TERMS, static_cast<int>(SHARED_SHARE * limit)));
}

int stage_share_level(const TreeShape& shape, int limit) {
    return lowest_share(shape, limit, STAGE_SHARED_LEAST, limit - 1);
}

namespace {

// Whether the nodes of `shape` from `level` up are at most most_above.
bool few_above(const TreeShape& shape, int level) {
    long long above = 0;
    for (std::size_t t = static_cast<std::size_t>(level); t < shape.size(); ++t) above += shape[t];
    return above <= most_above(shape);
}

// What every search of one fraction shares.
struct Target {
    i128 num;
    i128 den;
    const std::vector<DenPower>& start_factors;
    i128 den_cap;
    const SearchControl& control;
};

// How a search stands to the others of its limit.
// Every search but a probe takes up what the searches beside it find.
struct Role {
    bool shares_out = false;  // shares out the subtrees with other walkers
    bool probing = false;     // a probe: under a fraction of the best known
    bool yields = false;      // a walker beside the limit's own thread
};
constexpr Role MAIN{};
constexpr Role SHARING{.shares_out = true};
constexpr Role HELPING{.shares_out = true, .yields = true};
constexpr Role PROBE{.probing = true};
constexpr Role PROBING_WALKER{.shares_out = true, .probing = true};

// A search of `limit` for the target, as its control asks, with the
// searches beside it (null: none), before it walks.
Search search_for(const Target& target, int limit, SharedBest* beside) {
    Search search = make_search(limit, target.start_factors);
    search.den_cap = target.den_cap;
    search.control = &target.control;
    search.split_on_primes = target.control.split_on_primes;
    search.carry_rules = target.control.carry_rules;
    search.quads_at_once = target.control.quads_at_once;
    search.beside = beside;
    return search;
}

// The search of `limit` with every denominator at most `cap`.
Search search_under(const Target& target, int limit, ll cap, Role role, SharedBest* beside) {
    Search search = search_for(target, limit, beside);
    set_bound(search, cap);
    search.shares_out = role.shares_out;
    search.shared_terms = beside == nullptr ? 0 : beside->shared_terms;
    search.hands_over = role.shares_out && !role.probing;
    search.hand_level = search.shared_terms - HANDED_BELOW;
    search.probing = role.probing;
    search.yields = role.yields;
    if (target.den <= target.den_cap) dfs(search, {target.num, target.den}, 0);
    else dfs_wide(search, {to_wide(target.num), to_wide(target.den)}, 0);
    return search;
}

void add_stats(SearchStats& into, const SearchStats& from) {
    into.nodes += from.nodes;
    into.wide_nodes += from.wide_nodes;
    into.handed += from.handed;
    for (std::size_t t = 0; t < into.by_terms_left.size(); ++t) {
        into.by_terms_left[t] += from.by_terms_left[t];
        into.outside_splits[t] += from.outside_splits[t];
        into.in_splits_by_root[t] += from.in_splits_by_root[t];
    }
}

void add_stats(const Target& target, const SearchStats& from) {
    if (target.control.stats != nullptr) add_stats(*target.control.stats, from);
}

SearchResult found(const std::vector<ll>& best) { return {Outcome::found, State{0, 1, best}}; }

// What every walker walks of the next stage with its shares at t terms
// left, by t: a split opened at a share lies inside it, and one opened
// above the shares is walked by all. So the nodes from t up of this shape
// are the nodes outside splits from t up and those inside the splits
// opened above t; without splits it is the tree's shape.
TreeShape walked_by_all(const StageWalk& walk) {
    TreeShape walked{};
    for (std::size_t t = 0; t + 1 < walked.size(); ++t) walked[t] = walk.outside[t] + walk.split_roots[t + 1];
    walked.back() = walk.outside.back();
    return walked;
}

}  // namespace

int stage_shares(const StageWalk& before, int limit, const SearchControl& control) {
    const auto after = control.share_stages_after;
    const int level = stage_share_level(before.shape, limit);
    if (after <= std::chrono::steady_clock::duration::zero()) return level;
    if (before.took < after && !(before.shared && before.nodes >= STAGE_SHARED_NODES)) return 0;
    if (static_cast<double>(before.split_nodes) <= STAGE_SPLIT_MOST * static_cast<double>(before.nodes)) return level;
    const TreeShape walked = walked_by_all(before);
    const int above_splits = stage_share_level(walked, limit);
    return few_above(walked, above_splits) ? above_splits : 0;
}

namespace {

std::optional<SearchResult> search_many(const Target& target, int limit, int shared_terms, TreeShape& shape, ll cap,
                                        StageWalk* stage);

// A limit with few terms: solutions with small denominators are found, or
// ruled out, far faster than the rest, so it is searched under caps that
// grow to MAX_D. The best solution under a cap is the best of all when there
// is one, as every better one is under the cap too. An empty result: no
// solution has `limit` terms. A stage is shared out among the walkers as
// stage_shares says, from the stage before (`before`, which may be the
// last of the limit before), with its shares placed by that stage's tree.
std::optional<SearchResult> search_staged(const Target& target, int limit, ll first_cap, StageWalk& before) {
    for (ll cap = first_cap;; cap = std::min(MAX_D, cap * CAP_GROWTH)) {
        const auto started = std::chrono::steady_clock::now();
        StageWalk walk;
        std::optional<SearchResult> result;
        const int level = limit > STAGE_SHARED_LEAST ? stage_shares(before, limit, target.control) : 0;
        if (level != 0) {
            result = search_many(target, limit, level, walk.shape, cap, &walk);
        } else {
            const Search search = search_under(target, limit, cap, MAIN, nullptr);
            add_stats(target, search.stats);
            if (search.stopped) return SearchResult{Outcome::stopped, State{}};
            if (!search.best.empty()) return found(search.best);
            walk.shape = search.stats.by_terms_left;
            walk.outside = search.stats.outside_splits;
            walk.split_roots = search.stats.in_splits_by_root;
            walk.nodes = search.stats.nodes;
            walk.split_nodes = nodes_in_splits(search.stats);
        }
        if (result) return result;
        walk.took = std::chrono::steady_clock::now() - started;
        before = walk;
        if (cap == MAX_D) return std::nullopt;
    }
}

// Searches a subtree that another walker has handed over, below the
// shares, handing on parts of it as a walker does below its hand level.
// Where it lies in lexicographic order against the best solution known is
// not known, so that solution is taken up as one found beside it, and a tie
// may still beat it.
Search search_handed(const Target& target, int limit, SharedBest& beside, const Handed& handed) {
    Search search = search_for(target, limit, &beside);
    if (beside.cap != search.bound) set_bound(search, beside.cap);
    search.path = handed.path;
    search.den_factors[static_cast<std::size_t>(handed.depth) - 1] = handed.parent_factors;
    search.hands_over = true;
    search.hand_level = limit - handed.depth;
    visit(search, handed.rem, handed.depth, nullptr, true);
    return search;
}

// A walker at the end of its walk searches the subtrees the others hand it,
// until none is left and none can come: no walker is still searching a
// share or a handed subtree. Its figures go to `stats`, under beside.mutex.
// False when asked to stop.
bool search_handed_over(const Target& target, int limit, SharedBest& beside, SearchStats& stats) {
    std::unique_lock lock(beside.mutex);
    ++beside.idle;
    bool stopped = false;
    while (!stopped) {
        if (!beside.handed.empty()) {
            const Handed handed = std::move(beside.handed.front());
            beside.handed.pop_front();
            --beside.idle;
            ++beside.handing;
            lock.unlock();
            const Search search = search_handed(target, limit, beside, handed);
            lock.lock();
            add_stats(stats, search.stats);
            stopped = search.stopped;
            --beside.handing;
            ++beside.idle;
            if (beside.handing == 0) beside.handed_ready.notify_all();
        } else if (beside.handing == 0) {
            break;
        } else if (asked_to_stop(target.control)) {
            stopped = true;
        } else {
            beside.handed_ready.wait_for(lock, PROBE_WAIT);
        }
    }
    --beside.idle;
    return !stopped;
}

// Beside the main search of a limit: once that has had a solution for
// `patience` (and as long again as it took to find), walks the limit under
// the best largest denominator known divided by PROBE_DIVISOR. Where the
// limit is shared out, it takes subtrees as the walkers do, skipping those
// they have taken (searched under a bound at least its own), and is one of
// them from its first solution, or the first beside it under its bound, on.
// Otherwise, when a solution found beside it comes under its bound, the
// bound falls below that, and at a solution of its own to that solution's
// largest denominator divided by PROBE_DIVISOR; it walks on from where it is
// either way: what it has passed holds nothing under its bound then, so
// nothing under the lower one either. It ends at the end of its walk or of
// the limit.
void probe_beside(const Target& target, int limit, SharedBest& beside, SearchStats& stats, bool& stopped) {
    ll cap = 0;
    bool sharing = false;
    {
        std::unique_lock lock(beside.mutex);
        beside.changed.wait(lock, [&] { return beside.done.load() || !beside.best.empty(); });
        if (beside.done) return;
        const auto wait = std::max(target.control.patience, beside.first_found - beside.started);
        if (beside.changed.wait_until(lock, beside.first_found + wait, [&] { return beside.done || beside.walks_closed.load(); }))
            return;
        cap = beside.best.back() / PROBE_DIVISOR;
        sharing = beside.sharing;
        if (sharing) ++beside.helping;
        if (beside.probe_cap == 0) beside.probes_started = std::chrono::steady_clock::now();
        ++beside.probes_walking;
        beside.probe_cap = std::max(beside.probe_cap, cap);
    }
    const Search probe = search_under(target, limit, cap, sharing ? PROBING_WALKER : PROBE, &beside);
    {
        const std::lock_guard lock(beside.mutex);
        --beside.probes_walking;
        add_stats(stats, probe.stats);
        if (sharing) {
            stopped = stopped || (probe.stopped && !probe.retired);
            --beside.helping;
        }
    }
    beside.changed.notify_all();
}

// A walker beside the limit's own thread, sharing out its subtrees, from
// `delay` after the limit's start unless that thread's walk has ended by then.
void help(const Target& target, int limit, SharedBest& beside, SearchStats& stats, bool& stopped,
          std::chrono::steady_clock::duration delay) {
    {
        std::unique_lock lock(beside.mutex);
        beside.changed.wait_until(lock, beside.started + delay, [&] { return beside.walks_closed.load(); });
        if (beside.walks_closed) return;
        ++beside.helping;
        ++beside.handing;
    }
    const Search search = search_under(target, limit, beside.cap, HELPING, &beside);
    {
        const std::lock_guard lock(beside.mutex);
        add_stats(stats, search.stats);
        stopped = stopped || (search.stopped && !search.retired);
        --beside.handing;
    }
    beside.changed.notify_all();
    beside.handed_ready.notify_all();
    // A walker that retired leaves the cores to the probes' walkers.
    const bool handed_stopped = !search.stopped && !search_handed_over(target, limit, beside, stats);
    {
        const std::lock_guard lock(beside.mutex);
        stopped = stopped || handed_stopped;
        --beside.helping;
    }
    beside.changed.notify_all();
}

// A limit with many terms, searched under MAX_D at once: there the last two
// terms reach MAX_D directly, so small caps saved little. Several threads
// (SearchControl::walkers) share out its subtrees, those with
// `shared_terms` terms left, each taking the next one no other has, and
// each taking up the others' solutions. Once it has a solution its bound may
// fall only a little at a time, as better solutions come late in
// lexicographic order; so after SearchControl::patience more threads search
// the limit under a fraction of the best known beside them (probe_beside)
// until one finds one, which lowers their bounds, and then walk on with
// them. The answer is that of the branch and bound alone: every subtree
// that can hold it is searched by one of the walkers under a bound that
// keeps it, and the probes change only how soon the bound falls. `shape`
// is set to this limit's tree.
//
// A cap stage of a limit with few terms (`stage`, which is set to what the
// walkers walked) is walked the same way under its cap, by all the walkers
// from its start (it comes after one that ran long) and with no probes (the
// stages are probes of their own).
std::optional<SearchResult> search_many(const Target& target, int limit, int shared_terms, TreeShape& shape, ll cap,
                                        StageWalk* stage) {
    const bool staged = stage != nullptr;
    SharedBest beside;
    beside.started = std::chrono::steady_clock::now();
    beside.shared_terms = shared_terms;
    beside.cap = cap;
    SearchStats helper_stats;  // guarded by beside.mutex until the walkers end
    bool helper_stopped = false;  // as helper_stats
    // Without a thread the branch and bound goes on alone, to the same answer.
    auto start = [](std::thread& thread, auto&&... args) {
        try {
            thread = std::thread(std::forward<decltype(args)>(args)...);
        } catch (const std::system_error&) {
        }
        return thread.joinable();
    };
    const int walkers = staged || limit > SHARED_TERMS ? std::clamp(target.control.walkers, 1, MAX_WALKERS) : 1;
    std::vector<std::thread> helpers(static_cast<std::size_t>(walkers - 1));
    std::vector<std::thread> probes(staged || target.control.patience == NEVER ? 0
                                                                              : static_cast<std::size_t>(probes_beside(walkers)));
    // Set before any walker meets a share. Walkers that start late, or never,
    // leave it high, which only keeps keys longer; one that starts late
    // skips what the others have taken.
    beside.walkers = walkers + static_cast<int>(probes.size());
    beside.handing = 1;  // the limit's own thread
    // A second walker pays off at once; more, only on a limit that lasts
    // (JOIN_DIVISOR; never, with a patience of max()).
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        const auto patience = target.control.patience;
        const auto delay = i == 0 || staged ? std::chrono::steady_clock::duration::zero()
                           : patience == NEVER ? NEVER : patience / JOIN_DIVISOR;
        if (delay == NEVER) break;
        start(helpers[i], help, std::cref(target), limit, std::ref(beside), std::ref(helper_stats),
              std::ref(helper_stopped), delay);
    }
    const bool shared = std::any_of(helpers.begin(), helpers.end(), [](const std::thread& t) { return t.joinable(); });
    // Before the probes start: they take subtrees only then.
    beside.sharing = shared;
    for (std::thread& probe : probes)
        start(probe, probe_beside, std::cref(target), limit, std::ref(beside), std::ref(helper_stats),
              std::ref(helper_stopped));
    const Search search = search_under(target, limit, cap, shared ? SHARING : MAIN, &beside);
    std::vector<ll> best;
    {
        const std::lock_guard lock(beside.mutex);
        beside.walks_closed = true;
        --beside.handing;
    }
    beside.changed.notify_all();
    beside.handed_ready.notify_all();
    // The limit's own thread searches what the others hand over too.
    const bool handed_stopped = shared && !search.stopped && !search_handed_over(target, limit, beside, helper_stats);
    {
        std::unique_lock lock(beside.mutex);
        beside.changed.wait(lock, [&] { return beside.helping == 0; });
        beside.done = true;
        best = beside.best;
    }
    beside.changed.notify_all();
    for (std::thread& helper : helpers)
        if (helper.joinable()) helper.join();
    for (std::thread& probe : probes)
        if (probe.joinable()) probe.join();
    add_stats(target, search.stats);
    add_stats(target, helper_stats);
    // Every walker walks the nodes above the shares; the limit's own thread
    // walks each of them once.
    for (int t = 0; t <= LAST_LIMIT; ++t) {
        const auto at = static_cast<std::size_t>(t);
        shape[at] = search.stats.by_terms_left[at] + (shared && t < shared_terms ? helper_stats.by_terms_left[at] : 0);
    }
    if (staged) {
        // A split opened at a share is walked by its taker alone.
        for (int t = 0; t <= LAST_LIMIT; ++t) {
            const auto at = static_cast<std::size_t>(t);
            stage->outside[at] = search.stats.outside_splits[at] + (shared && t < shared_terms ? helper_stats.outside_splits[at] : 0);
            stage->split_roots[at] =
                search.stats.in_splits_by_root[at] + (shared && t <= shared_terms ? helper_stats.in_splits_by_root[at] : 0);
        }
        stage->nodes = search.stats.nodes + helper_stats.nodes;
        stage->split_nodes = nodes_in_splits(search.stats) + nodes_in_splits(helper_stats);
        stage->shared = shared;
    }
    if (search.stopped || helper_stopped || handed_stopped) return SearchResult{Outcome::stopped, State{}};
    if (best.empty()) return std::nullopt;
    return found(best);
}

}  // namespace

SearchResult search_best(ll a, ll b, const SearchControl& control) {
    const SearchResult none{Outcome::no_solution, State{}};
    const auto [num, den] = reduce(a, b);
    // A zero, negative or undefined value has no sum of positive unit
    // fractions. A denominator of 2^63 (from -2^63) is a prime power above MAX_D.
    if (num <= 0 || den <= 0 || den > INT64_MAX) return none;

    ll rest = 0;
    const std::vector<PrimePower> factors = factor_up_to(static_cast<ll>(den), MAX_D, rest);
    const int fewest = fewest_terms(num, static_cast<ll>(den), factors, rest);
    const std::vector<DenPower> start_factors = den_powers({num, den}, factors);

    // Every limit below `fewest` is proved empty.
    // The largest denominator is at least the largest prime power of den,
    // which some term must carry.
    ll least_max = 1;
    for (const DenPower& f : start_factors) least_max = std::max(least_max, f.power);
    const int narrow_bits = std::clamp(control.narrow_bits, 48, 116);
    const Target target{num, den, start_factors, static_cast<i128>(1) << narrow_bits, control};
    TreeShape shape{};  // of the last limit searched under MAX_D at once (none yet)
    StageWalk stage;  // the last cap stage of a limit with few terms (none yet)
    for (int limit = std::max(FIRST_LIMIT, fewest); limit <= LAST_LIMIT; ++limit) {
        if (control.limit != nullptr) control.limit->store(limit, std::memory_order_relaxed);
        if (control.best_max != nullptr) control.best_max->store(0, std::memory_order_relaxed);
        const std::optional<SearchResult> result =
            limit > STAGED_LIMIT ? search_many(target, limit, share_level(shape, limit), shape, MAX_D, nullptr)
                                 : search_staged(target, limit, std::min(MAX_D, std::max(FIRST_CAP, 2 * least_max)), stage);
        if (result) return *result;
    }
    return none;
}

std::string_view outcome_message(Outcome outcome) {
    switch (outcome) {
        case Outcome::found:
            return "";
        case Outcome::no_solution:
            return "No solution found within limit.\n";
        case Outcome::stopped:
            return "Search stopped before an answer was found.\n";
    }
    return "";
}

State find_best_egyptian(ll a, ll b) {
    SearchResult result = search_best(a, b);
    const std::string_view message = outcome_message(result.outcome);
    switch (result.outcome) {
        case Outcome::found:
            return std::move(result.best);
        case Outcome::no_solution:
            std::fwrite(message.data(), 1, message.size(), stdout);
            std::fflush(stdout);
            std::exit(1);
        case Outcome::stopped:
            break;  // nothing here asks the search to stop
    }
    std::abort();
}

}  // namespace egyptian
