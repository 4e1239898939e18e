#pragma once
// Iterative-deepening search for the shortest Egyptian-fraction representation
// with the smallest largest denominator, ties going to the lexicographically
// smallest list of denominators.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "solver/limits.hpp"
#include "solver/number_theory.hpp"
#include "solver/state.hpp"

namespace egyptian {

// The distinct primes of a list of terms that only grows and shrinks at its
// end, worked out once per term: entry i describes term i for i < valid, and
// top[i] is the largest prime of terms 0..i.
struct TermPrimes {
    std::vector<DistinctPrimes> primes;
    std::vector<ll> top;
    std::size_t valid = 0;

    // Terms from `size` on are about to change.
    void truncate(std::size_t size) { valid = std::min(valid, size); }
    // Brings the entries for the first `count` of `terms` up to date.
    void update(const std::vector<ll>& terms, std::size_t count);
};

// The part of the target still to be covered: positive, in lowest terms, with
// den <= search.den_cap (wider ones are in wide.hpp). Wider than State's
// fields, since denominators grow with every term chosen.
struct Remainder {
    i128 num;
    i128 den;
};

// The admissible next denominators, ascending: first, first + 1, ..., last
// (none when first > last).
struct Candidates {
    ll first;
    ll last;
};

// What a next term d shares with the denominator: g = gcd(den, d), and the
// part of g from the prime powers p^e that d and den hold alike, with d / p^e
// the lone cofactor mod p where that is known. Only that part can cancel
// further when 1/d is subtracted, so the child's denominator is at least
// (den/g)(d/equal) (rule 6).
struct Shared {
    ll whole;
    ll equal;
};

// A value and its residue modulo some number.
struct ResidueOf {
    ll residue;
    ll value;
};

// What a search did, for benchmarks and tests: the nodes it visited, and how
// many of them held a remainder too wide for 128 bits.
struct SearchStats {
    long long nodes = 0;
    long long wide_nodes = 0;
    // Subtrees handed from one walker of a limit to another.
    long long handed = 0;
    // The nodes by the number of terms left at them; of those, the ones
    // outside prime splits by the same; and the ones inside, where no
    // subtree is shared out, by the terms left at the node that opened the
    // outermost split.
    std::array<long long, LAST_LIMIT + 1> by_terms_left{};
    std::array<long long, LAST_LIMIT + 1> outside_splits{};
    std::array<long long, LAST_LIMIT + 1> in_splits_by_root{};
};

// How a caller outside the search steers and watches it. Every field is
// optional; the default runs to the end unobserved.
struct SearchControl {
    // The search ends early, with Outcome::stopped, once this time has passed
    // or *stop is true. Both are polled every few thousand steps.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* stop = nullptr;
    // It also ends, stopped, once one search has visited this many nodes,
    // polled as the deadline is: a budget of work that stops a benchmark at
    // the same node on every run, however busy the machine.
    ll node_limit = std::numeric_limits<ll>::max();
    // Set to each depth limit as its search starts, and to the largest
    // denominator of the best solution found so far under it (0: none yet),
    // for a progress display.
    std::atomic<int>* limit = nullptr;
    std::atomic<ll>* best_max = nullptr;
    // Off, the search never splits on a prime (see prime_split.hpp) and
    // scans every node term by term: slower, with the same answers. For
    // comparing the two.
    bool split_on_primes = true;
    // Off, the search never uses the rules of carrying (carry.hpp): the
    // terms still to come are bounded only by the plain bounds. For
    // comparing, as split_on_primes.
    bool carry_rules = true;
    // On, a prime split builds its table of 4-element sets wherever it may,
    // at once (limits.hpp, QUAD_TABLE_DIVISOR): only to test that path.
    // Changes only the time taken.
    bool quads_at_once = false;
    // Remainder denominators above 2^narrow_bits are carried in arbitrary
    // precision (wide.hpp). Below 116 (and at least 48) only to test that
    // path against the 128-bit one.
    int narrow_bits = 116;
    // How many threads share out the subtrees of a limit of many terms; 1:
    // one thread searches it (with the searches under smaller caps beside it,
    // as `patience` says). Beyond two, the others join once the limit has
    // run for `patience` / JOIN_DIVISOR. Changes only the time taken.
    int walkers = 2;
    // How long a limit of many terms runs after its first solution, and at
    // least as long as that solution took, before searches under smaller
    // caps start beside it (search_best); zero: at once, max(): never.
    // Changes only the time taken.
    std::chrono::steady_clock::duration patience = PATIENCE;
    // On, a walker hands every subtree it may hand over (HANDED_BELOW, and
    // further down however few nodes it has walked) to the walkers at the
    // end of their walks, whether or not one is waiting: only to test those
    // searches. Changes only the time taken.
    bool hand_every = false;
    // A limit with few terms is searched under caps that grow in stages;
    // once a stage has taken this long, the stages after it are shared out
    // among the walkers, as limits.hpp (STAGE_SHARED_AFTER) says. Zero:
    // every stage is, only to test those searches. Changes only the time
    // taken.
    std::chrono::steady_clock::duration share_stages_after = STAGE_SHARED_AFTER;
    // When set, what the search did is added to it.
    SearchStats* stats = nullptr;
};

// A subtree that a walker has taken: how often walkers have met it, and the
// bound it is searched under (`cover`): every solution in it with largest
// denominator at most that which can still be the answer is found.
struct Taken {
    int met = 1;
    ll cover = 0;
};

// A subtree that a walker hands to one at the end of its walk: the path to
// it, its remainder and depth, and the prime powers of its parent's
// denominator (the node works out its own).
struct Handed {
    std::vector<ll> path;
    Remainder rem;
    int depth = 0;
    std::vector<DenPower> parent_factors;
};

// What the searches of a limit of many terms share: the best solution any
// of them has found, and the subtrees that one of the searches sharing out
// the limit (the walkers) has taken. Searches under a smaller cap beside
// them (probes) take subtrees as walkers do once the limit is shared out,
// and otherwise only add solutions; the walkers take up each other's and
// theirs, which lowers their bounds.
struct SharedBest {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the best list so far (empty: none), when the first
    // was added, and when the limit's search started.
    std::vector<ll> best;
    std::chrono::steady_clock::time_point first_found;
    std::chrono::steady_clock::time_point started;
    // Guarded by mutex: subtrees that a walker has taken (subtree_key);
    // forgotten once `walkers` (the walkers and the probes that may take
    // subtrees) have met one.
    std::unordered_map<std::string, Taken> taken;
    int walkers = 1;
    // Guarded by mutex: the subtrees handed over and not yet taken, and how
    // many walkers (the limit's own thread among them) are still searching
    // a share or a handed subtree, and so may hand over more. `idle` counts
    // those at the end of their walks, waiting for one; it is also read
    // without the lock.
    std::deque<Handed> handed;
    int handing = 0;
    std::atomic<int> idle{0};
    // What those waiting walkers wait on, and only they: a subtree handed
    // over wakes one, and the end of the handing all. Waking every search
    // of the limit for each subtree cost more than handing subtrees further
    // down saves.
    std::condition_variable handed_ready;
    // The shares: the nodes with this many terms left, and the bound every
    // walker starts under (a stage's cap, or MAX_D). Set before any walker
    // starts.
    int shared_terms = SHARED_TERMS;
    ll cap = MAX_D;
    // Walkers other than the limit's own thread still searching (probes
    // that take subtrees too), and whether that thread's walk has ended,
    // after which no other starts or takes a subtree. Set under mutex;
    // walks_closed is also read without it.
    int helping = 0;
    std::atomic<bool> walks_closed{false};
    // Whether the limit's own thread shares out its subtrees, so that probes
    // take subtrees too. Set before the probes start.
    bool sharing = false;
    // Guarded by mutex: the probes still walking, the highest cap they
    // started under, and when the first started. While no solution is known
    // under it, the walkers but the limit's own thread wait for them, for as
    // long at most as the limit had run before them.
    int probes_walking = 0;
    ll probe_cap = 0;
    std::chrono::steady_clock::time_point probes_started;
    // Counts the changes of best, to be read without the lock.
    std::atomic<unsigned> serial{0};
    // The limit's search has ended: the others stop. Set under the lock.
    std::atomic<bool> done{false};
};

// The search under one depth limit: the branch being searched, the best
// solution so far, and the bounds that solution imposes on the rest.
//
// A branch is a path of denominators chosen in increasing order plus the
// terms fixed by prime splits (`fixed`), which are multiples of a prime power
// and lie anywhere above the path's start. While a split is open, solutions
// are no longer met in lexicographic order, so they are compared in full.
struct Search {
    int limit = 0;
    // Remainders with a denominator above this are carried in arbitrary
    // precision (at most DEN_CAP).
    i128 den_cap = DEN_CAP;
    // A solution found from now on must have every denominator <= bound.
    ll bound = MAX_D;
    // Denominators chosen on the current branch in increasing order, in one
    // buffer; every later term exceeds the last of them.
    std::vector<ll> path;
    // Terms fixed by the open splits, and the prime powers whose multiples
    // those splits have settled: no later term is divisible by one of them.
    std::vector<ll> fixed;
    std::vector<ll> settled;
    // Every later term is a multiple of this (1: no such demand).
    ll required = 1;
    // The largest fixed term (0: none): no solution of this branch has a
    // smaller largest denominator.
    ll floor = 0;
    int open_splits = 0;
    // The terms left at the node that opened the outermost open split.
    int split_root_terms = 0;
    // The innermost split's current branch can no longer improve on `best`.
    bool branch_settled = false;
    // The best solution so far, increasing (empty: none yet), and a count of
    // its replacements.
    std::vector<ll> best;
    unsigned best_serial = 0;
    // den_bound[k]: the largest remainder denominator that k more terms, all
    // distinct and <= bound, can cancel (their product), capped at DEN_CAP.
    std::array<i128, LAST_LIMIT + 1> den_bound{};
    // min_sum[k]: the smallest value that k more terms, all distinct and
    // <= bound, can add up to (infinite when k > bound).
    std::array<double, LAST_LIMIT + 1> min_sum{};
    // The prime powers of the remainder's denominator at each depth of the
    // branch, kept for the nodes with three or more terms left.
    std::vector<std::vector<DenPower>> den_factors;
    // The least holders of a node's prime powers (carry.hpp), reused from
    // node to node: each node needs them only before its children.
    std::vector<ll> least_holders;
    // The divisors that the last two terms are met from (last_terms.cpp),
    // each with its residue, reused from node to node.
    std::array<std::vector<ResidueOf>, 2> divisor_halves;
    // The next terms to try at each depth, when they come from a list.
    std::vector<std::vector<ll>> next_terms;
    // At each depth, gcd(den, d) for the next terms d past the coprime run,
    // when they are few enough to mark off (carry.hpp, shared_factors).
    std::vector<std::vector<Shared>> shared;
    // The primes of the start denominator, and of each path and fixed term.
    std::vector<ll> start_primes;
    TermPrimes path_primes;
    TermPrimes fixed_primes;
    bool split_on_primes = true;
    bool carry_rules = true;
    bool quads_at_once = false;
    // Reusable buffers for the open splits, a few per split; a deque, so
    // that adding buffers for an inner split leaves an outer one's in place.
    std::deque<std::vector<ll>> buffers;
    // The reciprocals of each open split's multiples, one vector a split.
    std::deque<std::vector<double>> reciprocal_buffers;
    // Where to look for a request to stop, how many steps since the last
    // look, and whether one was seen (the search then unwinds at once).
    const SearchControl* control = nullptr;
    unsigned steps = 0;
    bool stopped = false;
    // A probe starts under the best largest denominator known divided by
    // PROBE_DIVISOR and keeps its bound below the best found beside it. One
    // that shares out (a probing walker) is a plain walker from the first
    // solution under its bound, its own or one found beside it; any other
    // walks on under its own best divided by PROBE_DIVISOR.
    bool probing = false;
    // A search that ends its walk because its part is done by others: a
    // probing walker that can change nothing more, or a walker that yields
    // to the probes (below). `stopped` is set once it ends, but no stop was
    // asked.
    bool retired = false;
    // Solutions shared with searches beside this one (null: none). A search
    // other than a probe takes up better ones found beside it at its next
    // look outside splits (`seen`: the serial it last took up); their place
    // in lexicographic order is not known, so while one is the best
    // (`best_from_beside`) a tie may still beat it.
    SharedBest* beside = nullptr;
    unsigned seen = 0;
    bool best_from_beside = false;
    // One of the walkers sharing out the limit's subtrees, those with
    // `shared_terms` terms left.
    bool shares_out = false;
    int shared_terms = 0;
    // A search that hands subtrees to the walkers at the end of their walks:
    // a walker (not a probe) those at `hand_level` terms left, HANDED_BELOW
    // below the shares, and one searching a handed subtree none there, its
    // root's level; and both, those further down (limits.hpp,
    // LONG_SUBTREE). entered_at[t]: the nodes it had visited when it came
    // to the node with t terms left that it is in.
    bool hands_over = false;
    int hand_level = 0;
    std::array<long long, LAST_LIMIT + 2> entered_at{};
    // A walker beside the limit's own thread, which leaves the cores to the
    // probes while they walk with no solution under their cap, and retires
    // once they have one, as they then walk on as walkers: it finishes the
    // subtree it holds, takes no other, and ends its walk (`retired`).
    bool yields = false;
    SearchStats stats;
};

// Whether solution a is better than b (empty: none): a smaller largest
// denominator, then the lexicographically smaller list.
bool better_than(const std::vector<ll>& a, const std::vector<ll>& b);

// A fresh search under `limit` for a start denominator with these prime powers.
Search make_search(int limit, const std::vector<DenPower>& start_factors);

// Sets the bound on every later denominator, with the tables it implies.
void set_bound(Search& search, ll bound);

// The admissible denominators for the term at `depth` (of search.limit) given
// the remainder `rem` still to cover, with at least two terms left: above the
// previous denominator and s/r, and no further than the optimistic bound and
// search.bound allow. Needs rem.den <= search.den_bound[limit - depth].
Candidates get_successors(const Search& search, const Remainder& rem, int depth);

// What the range of the next term takes from a remainder, worked out by
// whoever holds it (in 128 bits or wider), with terms = search.limit - depth.
struct RangeFacts {
    double value;        // num/den, to within a relative 1e-15
    ll den_over_num;     // floor(den / num), at most MAX_D
    ll first_by_bound;   // bound_first for these terms
    ll reach;            // floor(terms * den / num), at most MAX_D
    ll sure;             // floor((2 terms den - (terms - 1) num) / (2 num)), in [0, MAX_D]
};

// get_successors from those facts.
Candidates next_range(const Search& search, int depth, const RangeFacts& facts);

// Searches every completion of the current branch that covers `rem` with
// exactly search.limit - depth more terms, keeping in search.best the one
// with the smallest largest denominator, then the lexicographically first.
void dfs(Search& search, const Remainder& rem, int depth);

// What the strategies of dfs share.

// The last denominator of the path (0 when it is empty): later terms exceed it.
ll prev_den(const Search& search);

// Whether d may still be a term: a multiple of search.required and of no
// settled prime power.
bool admissible(const Search& search, ll d);

// Offers the current branch with `tail` appended as a solution.
void record(Search& search, std::initializer_list<ll> tail);

// num/den - 1/d for 1/d < num/den, in lowest terms; false when the
// denominator would exceed DEN_CAP, or den_cap (out is then unset). shared
// is gcd(den, d), when the caller has it.
bool subtract_unit(const Remainder& rem, ll d, Remainder& out);
bool subtract_unit(const Remainder& rem, ll d, ll shared, i128 den_cap, Remainder& out);

// The smallest d for which 1/d, followed by terms - 1 more terms above d and
// at most search.bound, can still reach rem (MAX_D + 1 when none can).
ll bound_first(const Search& search, const Remainder& rem, int terms);
// The same for three or more terms, from the remainder's value alone.
ll bound_first(const Search& search, double value, int terms);

// Calls visit(p) for every prime at least `least` that can divide the current
// remainder's denominator: those of the start denominator and of the
// branch's terms, possibly more than once. Stops early when visit returns
// false.
template <typename Visit>
void each_prime_in_play(Search& search, ll least, Visit&& visit);

// each_prime_in_play for the primes that can divide rem.den, the current
// remainder's denominator: of the last path term d only those of
// gcd(rem.den, d), which is often 1 and saves factoring d.
template <typename Visit>
void each_prime_of_remainder(Search& search, const Remainder& rem, ll least, Visit&& visit);

// A subtree of a limit's search, as bytes: its depth, the last term before
// it and then, appended by the caller, its remainder's numerator and
// denominator, exactly. Two paths to the same one hold the same completions.
std::string subtree_key(int depth, ll prev);

// Whether a node with `terms` left is where the search, sharing out the
// limit's subtrees, takes or leaves one (outside splits).
bool at_share(const Search& search, int terms);

// Whether the search is to search the subtree at a share: not when another
// walker has taken it under a bound at least the search's own, nor once the
// limit's own thread has ended its walk, nor once the search has retired
// (it then ends its walk there).
bool takes_subtree(Search& search, std::string key);

// True once the caller has asked the search to end (or, for a probe, the
// main search has ended); polled, not exact. At each look, the main search
// of a limit also takes up a better solution found beside it, and a probe
// lowers its bound below it; a walker that yields waits while the probes
// walk with no solution under their cap, and retires once there is one.
bool should_stop(Search& search);

// Counts a node with `terms` terms left in the search's figures.
void count_node(Search& search, int terms);

// The nodes of `stats` inside prime splits.
long long nodes_in_splits(const SearchStats& stats);

enum class Outcome { found, no_solution, stopped };

struct SearchResult {
    Outcome outcome;
    // With Outcome::found, the chosen denominators in increasing order
    // (num = 0, den = 1).
    State best;
};

// The nodes of a limit's search by the number of terms left at them, each
// counted once.
using TreeShape = std::array<long long, LAST_LIMIT + 1>;

// Where a limit of many terms is shared out (the number of terms left at
// the shares), from the shape of the limit searched before it (all zero:
// none): as far down as leaves SHARE_TOP of its nodes above (SMALL_TOP of
// a small tree).
int share_level(const TreeShape& shape, int limit);

// Where a stage of a limit with few terms is shared out, from the shape of
// the stage searched before it: as share_level, but as far down as
// STAGE_SHARED_LEAST terms left, and at most one below the root.
int stage_share_level(const TreeShape& shape, int limit);

// What a cap stage of a limit with few terms walked, which decides whether
// and where the next stage is shared out: its tree (each node counted
// once), its nodes inside prime splits (where no subtree is shared out,
// and every walker would walk them all) among all it visited, how long it
// took and whether it was shared out itself.
struct StageWalk {
    TreeShape shape{};
    // Its nodes outside prime splits by the terms left at them, and those
    // inside by the terms left where the outermost split was opened, each
    // counted once as in `shape`.
    TreeShape outside{};
    TreeShape split_roots{};
    long long nodes = 0;
    long long split_nodes = 0;
    std::chrono::steady_clock::duration took{};
    bool shared = false;
};

// Where the stage after `before` is shared out (the terms left at its
// shares), or 0 where it runs on one thread. It is shared after a stage
// that took share_stages_after (zero: always), or was shared out and walked
// STAGE_SHARED_NODES at least (its walkers' time is not known), with its
// shares placed by that stage's tree. Where more than STAGE_SPLIT_MOST of
// that stage's nodes lay inside prime splits, only where shares at or
// above the nodes that opened the splits leave few nodes for every walker
// to walk (walked_by_all): each split then lies inside one share.
int stage_shares(const StageWalk& before, int limit, const SearchControl& control);

// The chosen representation of a/b as entered: fewest terms (at most
// LAST_LIMIT), then smallest largest denominator, then the lexicographically
// smallest list, every denominator at most MAX_D; stopped means that
// `control` ended the search first.
SearchResult search_best(ll a, ll b, const SearchControl& control = {});

// The one line that tells a person an outcome other than found (empty for
// found), ending in a newline.
std::string_view outcome_message(Outcome outcome);

// search_best for the console: returns the chosen representation; otherwise
// writes "No solution found within limit." and ends the process with status 1.
State find_best_egyptian(ll a, ll b);

namespace detail {

// The primes of start, of the first `path_terms` path terms and of the fixed
// terms, each at least `least`; false once visit has returned false.
template <typename Visit>
bool each_listed_prime(Search& search, ll least, std::size_t path_terms, Visit& visit) {
    for (const ll p : search.start_primes)
        if (p >= least && !visit(p)) return false;
    // Each term's primes, largest first, as far down as `least`.
    auto terms = [&](const std::vector<ll>& values, std::size_t count, TermPrimes& cache) {
        cache.update(values, count);
        if (count == 0 || cache.top[count - 1] < least) return true;
        for (std::size_t i = 0; i < count; ++i) {
            const DistinctPrimes& primes = cache.primes[i];
            for (int j = primes.count - 1; j >= 0 && primes.primes[j] >= least; --j)
                if (!visit(primes.primes[j])) return false;
        }
        return true;
    };
    return terms(search.path, path_terms, search.path_primes) &&
           terms(search.fixed, search.fixed.size(), search.fixed_primes);
}

}  // namespace detail

template <typename Visit>
void each_prime_in_play(Search& search, ll least, Visit&& visit) {
    detail::each_listed_prime(search, least, search.path.size(), visit);
}

template <typename Visit>
void each_prime_of_remainder(Search& search, const Remainder& rem, ll least, Visit&& visit) {
    if (search.path.empty()) {
        detail::each_listed_prime(search, least, 0, visit);
        return;
    }
    const ll d = search.path.back();
    if (!detail::each_listed_prime(search, least, search.path.size() - 1, visit)) return;
    const ll shared = static_cast<ll>(gcd_positive(mod_small(rem.den, d), d));
    if (shared < least) return;
    const DistinctPrimes primes = distinct_primes(shared);
    for (int j = primes.count - 1; j >= 0 && primes.primes[j] >= least; --j)
        if (!visit(primes.primes[j])) return;
}

}  // namespace egyptian
