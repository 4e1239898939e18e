#include "solver/search.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "plain/plain_search.hpp"
#include "same_choice.hpp"
#include "solver/carry.hpp"

namespace egyptian {
namespace {

using Dens = std::vector<ll>;

struct Case {
    ll a, b;
    Dens expected;
};

// Representations chosen by fewest terms, then smallest largest denominator,
// then the lexicographically first list.
const Case chosen_cases[] = {
    {4, 5, {2, 5, 10}},
    {3, 7, {4, 7, 28}},  // the smallest largest denominator, found last
    {13, 20, {2, 12, 15}},  // a tie on 15 goes to the first list
    {8, 25, {4, 20, 50}},
    {7, 12, {3, 4}},  // 1/3 + 1/4 sits at the floating-point edge of 7/12
    {5, 6, {2, 3}},
    {2, 3, {2, 6}},
    {2, 7, {4, 28}},
    {7, 15, {5, 6, 10}},
    {5, 121, {33, 121, 363}},
    {1, 2, {2}},
    {1, 1, {1}},
    {3, 2, {1, 2}},
    {2, 1, {1, 2, 3, 6}},
    {6, 14, {4, 7, 28}},
    {4, 10, {3, 15}},
    {-4, -5, {2, 5, 10}},
    {1, 9999999, {9999999}},
    {7, 10000000, {2160000, 4218750}},  // 64-bit products would wrap here
    {INT64_MIN, INT64_MIN, {1}},
};

TEST(SearchBest, ChoosesTheDefinedRepresentation) {
    for (const auto& c : chosen_cases) {
        const SearchResult result = search_best(c.a, c.b);
        EXPECT_EQ(result.outcome, Outcome::found) << c.a << "/" << c.b;
        EXPECT_EQ(result.best.dens, c.expected) << c.a << "/" << c.b;
        EXPECT_EQ(result.best.num, 0);
        EXPECT_EQ(result.best.den, 1);
    }
}

TEST(SearchBest, ReportsFractionsWithoutRepresentation) {
    const std::pair<ll, ll> cases[] = {
        {0, 5}, {0, -5}, {5, 0}, {0, 0}, {6, 1}, {1, 10000001}, {-3, 4}, {3, -4}, {-5, 0}, {-1, -3}, {-1, -2},
        {1, -3},
        {2, 10000019},  // a prime above the cap
        {3, 9999991},   // only 1/9999991 carries this prime, and 3/p - 1/p still needs it
        {1, INT64_MAX}, {INT64_MAX, 1}, {INT64_MIN, -3}, {-5, INT64_MIN}, {INT64_MIN, INT64_MAX}, {INT64_MAX, INT64_MIN},
    };
    for (const auto& [a, b] : cases) EXPECT_EQ(search_best(a, b).outcome, Outcome::no_solution) << a << "/" << b;
}

TEST(SearchBest, EndsEarlyWhenAskedTo) {
    // The first step of each depth limit already looks.
    SearchControl past;
    past.deadline = std::chrono::steady_clock::now();
    EXPECT_EQ(search_best(4, 5, past).outcome, Outcome::stopped);

    const std::atomic<bool> stop{true};
    std::atomic<int> limit{0};
    SearchControl asked;
    asked.stop = &stop;
    asked.limit = &limit;
    EXPECT_EQ(search_best(4, 5, asked).outcome, Outcome::stopped);
    EXPECT_GE(limit.load(), 1);

    // So does a spent budget of nodes; a budget the search stays within
    // changes nothing.
    SearchControl budget;
    budget.node_limit = 1;
    EXPECT_EQ(search_best(4, 5, budget).outcome, Outcome::stopped);
    budget.node_limit = 1'000'000;
    EXPECT_EQ(search_best(4, 5, budget).best.dens, (Dens{2, 5, 10}));

    // A search that ends by itself is not affected, and reports its last limit.
    SearchControl watched;
    watched.limit = &limit;
    EXPECT_EQ(search_best(4, 5, watched).best.dens, (Dens{2, 5, 10}));
    EXPECT_EQ(limit.load(), 3);
}

// A limit of many terms is shared out between two or four threads and, with
// no patience, probed under a fraction of the best beside them from its
// first solution on; or its branch and bound runs alone on one thread. All must
// choose the same list, however the threads interleave, including where the first
// solution's largest denominator is far above the answer's (4/1: 3181360
// against 1188640; 7/2: 144144 against 33) and where denominators with odd
// primes open prime splits.
TEST(SearchBest, ManyTermsChooseTheSameSharedOutAndProbed) {
    const std::pair<ll, ll> cases[] = {
        {4, 1}, {7, 2}, {10, 3}, {13, 4}, {15, 4}, {31, 8}, {53, 14}, {19, 5}, {23, 6}, {41, 11}, {47, 13}, {26, 7},
    };
    SearchControl patient;
    patient.patience = std::chrono::steady_clock::duration::max();
    patient.walkers = 1;
    for (const int walkers : {2, 4}) {
        SearchControl impatient;
        impatient.patience = std::chrono::steady_clock::duration::zero();
        impatient.walkers = walkers;
        for (const auto& [a, b] : cases)
            EXPECT_TRUE(same_choice(a, b, patient, impatient, std::chrono::seconds(60))) << fraction(a, b) << ", " << walkers;
    }
}

// Walkers at the end of their walks are handed the subtrees two terms below
// the shares by those still searching, and every two terms further down by
// those and by the walkers searching a handed subtree. Handed every such
// subtree, whether or not a walker waits (and searched, where none does,
// once the walks end), the walkers and probes must still choose what the
// branch and bound alone does, with the best known taken up as one found
// beside them.
TEST(SearchBest, HandedSubtreesChooseTheSame) {
    const std::pair<ll, ll> cases[] = {{4, 1}, {7, 2}, {13, 4}, {31, 8}, {19, 5}, {26, 7}};
    SearchControl patient;
    patient.patience = std::chrono::steady_clock::duration::max();
    patient.walkers = 1;
    for (const int walkers : {2, 4}) {
        SearchStats stats;
        SearchControl handing;
        handing.patience = std::chrono::steady_clock::duration::zero();
        handing.walkers = walkers;
        handing.hand_every = true;
        handing.stats = &stats;
        for (const auto& [a, b] : cases)
            EXPECT_TRUE(same_choice(a, b, patient, handing, std::chrono::seconds(60))) << fraction(a, b) << ", " << walkers;
        EXPECT_GT(stats.handed, 0) << walkers;
    }
}

// A limit's main search takes up what the probes beside it share and still
// ends with the best of all: after a worse solution, after the answer itself
// (3/7's comes last of six), and after a tie that comes later in
// lexicographic order (13/20: 3 4 15 against 2 12 15), which a bound one
// below the shared largest denominator would hide.
TEST(SearchBeside, TakesUpSharedSolutionsAndStillChoosesTheBest) {
    struct Shared {
        ll a, b;
        std::vector<DenPower> factors;
        Dens shared, expected;
    };
    const Shared cases[] = {
        {13, 20, {{2, 2, 4}, {5, 1, 5}}, {2, 8, 40}, {2, 12, 15}},
        {13, 20, {{2, 2, 4}, {5, 1, 5}}, {3, 4, 15}, {2, 12, 15}},
        {3, 7, {{7, 1, 7}}, {4, 7, 28}, {4, 7, 28}},
        {3, 7, {{7, 1, 7}}, {3, 11, 231}, {4, 7, 28}},
    };
    const SearchControl control;
    for (const auto& c : cases) {
        SharedBest beside;
        beside.best = c.shared;
        beside.serial = 1;
        Search search = make_search(3, c.factors);
        search.control = &control;
        search.beside = &beside;
        dfs(search, {c.a, c.b}, 0);
        EXPECT_EQ(search.best, c.expected) << fraction(c.a, c.b);
        EXPECT_EQ(beside.best, c.expected) << fraction(c.a, c.b);
    }
}

// A probe that finds a solution where the limit is shared out (a probing
// walker) walks on as a plain walker, to the limit's answer: what it passed
// held nothing under its cap. 13/4 under the cap 112: the probe first finds
// a solution whose largest denominator is above the answer's 28, and none
// under that divided by PROBE_DIVISOR. Where the limit is not shared out it
// only probes on, under that smaller cap.
TEST(SearchBeside, AProbeThatFindsASolutionWalksOnAsAWalker) {
    const SearchResult answer = search_best(13, 4);
    ASSERT_EQ(answer.outcome, Outcome::found);
    const int limit = static_cast<int>(answer.best.dens.size());
    ASSERT_GT(limit, SHARED_TERMS);
    for (const bool sharing : {true, false}) {
        SharedBest beside;
        Search probe = make_search(limit, {den_power(Remainder{13, 4}, 2)});
        set_bound(probe, 112);
        probe.beside = &beside;
        probe.probing = true;
        probe.shares_out = sharing;
        probe.shared_terms = SHARED_TERMS;
        dfs(probe, {13, 4}, 0);
        ASSERT_FALSE(probe.best.empty());
        EXPECT_EQ(beside.best, probe.best);
        if (sharing) {
            EXPECT_FALSE(probe.probing);
            EXPECT_EQ(probe.best, answer.best.dens);
            EXPECT_FALSE(beside.taken.empty());
        } else {
            EXPECT_TRUE(probe.probing);
            EXPECT_GT(probe.best.back(), answer.best.dens.back());
            EXPECT_EQ(probe.bound, probe.best.back() / PROBE_DIVISOR);
            EXPECT_TRUE(beside.taken.empty());
        }
    }
}

// A probe's bound stays below the best found beside it, and falls no
// further when that is already above it. A probing walker instead takes up
// a best that is under its bound, as every walker does (the bound keeps
// its largest denominator, for a tie), and is a plain walker from then on.
TEST(SearchBeside, AProbeKeepsItsBoundBelowTheBestFoundBesideIt) {
    const SearchControl control;
    struct Step {
        ll largest, bound;
        bool probing;
    };
    const std::pair<bool, std::vector<Step>> cases[] = {
        {false, {{8000, 5000, true}, {5001, 5000, true}, {5000, 4999, true}, {3000, 2999, true}}},
        {true, {{8000, 5000, true}, {5001, 5000, true}, {5000, 5000, false}, {3000, 3000, false}}},
    };
    for (const auto& [sharing, steps] : cases) {
        SharedBest beside;
        Search probe = make_search(20, {});
        probe.control = &control;
        probe.beside = &beside;
        probe.probing = true;
        probe.shares_out = sharing;
        set_bound(probe, 5000);
        for (const Step& step : steps) {
            beside.best = {2, 3, step.largest};
            ++beside.serial;
            probe.steps = 0;  // the next call looks beside
            EXPECT_FALSE(should_stop(probe));
            EXPECT_EQ(probe.bound, step.bound) << sharing << " " << step.largest;
            EXPECT_EQ(probe.probing, step.probing) << sharing << " " << step.largest;
        }
        if (sharing) {
            EXPECT_EQ(probe.best, (Dens{2, 3, 3000}));
            EXPECT_TRUE(probe.best_from_beside);
        }
    }
}

// Once the limit's own walk has ended, a probing walker under a bound below
// the best's largest denominator less one ends, as retired and not as asked
// to stop: that walk searched again each subtree it had taken. One at the
// best less one may hold the only search of a subtree (a walker at that
// bound skips it), and a probe that takes no subtrees ends with the limit.
TEST(SearchBeside, AProbingWalkerRetiresOnceTheWalksCloseBelowTheBest) {
    const SearchControl control;
    struct Case {
        bool sharing;
        bool closed;
        ll largest;
        bool retires;
    };
    const Case cases[] = {
        {true, true, 8000, true},
        {true, true, 5001, false},
        {true, false, 8000, false},
        {false, true, 8000, false},
    };
    for (const Case& c : cases) {
        SharedBest beside;
        beside.best = {2, 3, c.largest};
        beside.walks_closed = c.closed;
        Search probe = make_search(20, {});
        probe.control = &control;
        probe.beside = &beside;
        probe.probing = true;
        probe.shares_out = c.sharing;
        set_bound(probe, 5000);
        probe.seen = beside.serial;
        EXPECT_EQ(should_stop(probe), c.retires) << c.sharing << c.closed << " " << c.largest;
        EXPECT_EQ(probe.retired, c.retires) << c.sharing << c.closed << " " << c.largest;
    }
}

// A walker takes a subtree at a share unless another has taken it under a
// bound at least its own: one taken by a probe under a lower bound is
// searched again, under the walker's. After a solution of its own the
// walker covers one above its bound (a tie there comes later in
// lexicographic order, and loses), so a walker that took that solution up
// beside it, whose bound keeps a tie, leaves its subtrees alone. Nothing is
// taken once the limit's own walk has ended, and a key that every walker
// has met is forgotten.
TEST(SearchBeside, TakesASubtreeUnlessTakenUnderABoundAtLeastItsOwn) {
    struct Meet {
        ll bound;
        Dens best;  // the walker's best
        bool from_beside;
        bool takes;
        ll cover;  // of the key afterwards (0: forgotten)
    };
    const std::pair<int, std::vector<Meet>> cases[] = {
        {4, {{500, {}, false, true, 500}, {500, {}, false, false, 500}, {600, {}, false, true, 600}}},
        {4, {{400, {}, false, true, 400}, {300, {}, false, false, 400}, {500, {2, 500}, true, true, 500}}},
        {4, {{500, {2, 501}, false, true, 501}, {501, {2, 501}, true, false, 501}}},
        {4, {{500, {2, 501}, true, true, 500}, {501, {2, 501}, true, true, 501}}},
        // Met by both of two walkers, forgotten; met again, taken again.
        {2, {{500, {}, false, true, 500}, {500, {}, false, false, 0}, {500, {}, false, true, 500}}},
    };
    const std::string key = subtree_key(3, 7);
    for (const auto& [walkers, meets] : cases) {
        SharedBest beside;
        beside.walkers = walkers;
        for (const Meet& meet : meets) {
            Search walker = make_search(20, {});
            walker.beside = &beside;
            walker.shares_out = true;
            set_bound(walker, meet.bound);
            walker.best = meet.best;
            walker.best_from_beside = meet.from_beside;
            EXPECT_EQ(takes_subtree(walker, key), meet.takes) << meet.bound;
            const auto at = beside.taken.find(key);
            EXPECT_EQ(at == beside.taken.end() ? 0 : at->second.cover, meet.cover) << meet.bound;
        }
    }
    SharedBest closed;
    closed.walks_closed = true;
    Search walker = make_search(20, {});
    walker.beside = &closed;
    EXPECT_FALSE(takes_subtree(walker, key));
    EXPECT_TRUE(closed.taken.empty());
}

// A walker beside the limit's own thread waits at its next look while the
// probes walk with no solution under their cap (1000 here). A solution
// under it retires the walker: it ends its walk at the next share, which
// it leaves to the others, and that is no stop. Probes that end with none
// let it walk on, and so does a wait as long as the limit ran before the
// probes (0.2 s here, an hour otherwise); a request to stop ends the wait.
TEST(SearchBeside, AWalkerWaitsForTheProbesAndRetiresAtTheirSolution) {
    enum class Then { solution, probes_end, wait_over, deadline };
    const std::string key = subtree_key(3, 7);
    for (const Then then : {Then::solution, Then::probes_end, Then::wait_over, Then::deadline}) {
        SharedBest beside;
        beside.walkers = 3;
        beside.probes_walking = 1;
        beside.probe_cap = 1000;
        beside.best = {2, 5000};
        beside.probes_started = std::chrono::steady_clock::now();
        beside.started = beside.probes_started - (then == Then::wait_over ? std::chrono::milliseconds(200)
                                                                           : std::chrono::hours(1));
        SearchControl control;
        if (then == Then::deadline) control.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        Search walker = make_search(20, {});
        walker.beside = &beside;
        walker.control = &control;
        walker.shares_out = true;
        walker.yields = true;
        std::atomic<bool> looked{false};
        std::thread looking([&] {
            should_stop(walker);
            looked = true;
        });
        if (then != Then::wait_over) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(looked.load());
        }
        {
            const std::lock_guard lock(beside.mutex);
            if (then == Then::solution) beside.best = {3, 1000};
            if (then == Then::probes_end) beside.probes_walking = 0;
        }
        beside.changed.notify_all();
        looking.join();
        EXPECT_EQ(walker.retired, then == Then::solution);
        EXPECT_EQ(walker.stopped, then == Then::deadline);
        EXPECT_EQ(beside.walkers, then == Then::solution ? 2 : 3);
        if (then == Then::deadline) continue;
        EXPECT_EQ(takes_subtree(walker, key), then != Then::solution);
        EXPECT_EQ(walker.stopped, then == Then::solution);
        EXPECT_EQ(beside.taken.count(key), then == Then::solution ? 0U : 1U);
    }
}

// A limit is shared out as far down as leaves SHARE_TOP (1%) of the nodes
// of the limit before it above the shares, every walker walking those: for
// 1,024,000 of 102,400,000 nodes, the 900,000 at 12 to 29 terms left, not
// the 500,000 at 11 as well. A tree of fewer than SMALL_TREE nodes leaves
// SMALL_TOP (15%) above instead: for 9,135 of 60,900 nodes, the 5,900 at 10
// to 29 terms left, not the 5,000 at 9 as well. Never below SHARED_LEAST,
// nor above the plain share (14 terms left, or 30% of the limit), which a
// limit with none before it takes.
TEST(ShareLevel, LeavesATopShareOfTheNodesAboveTheShares) {
    TreeShape spread{};
    spread[5] = 100000000;
    spread[10] = 1000000;
    spread[11] = 500000;
    for (int t = 12; t < 30; ++t) spread[static_cast<std::size_t>(t)] = 50000;
    EXPECT_EQ(share_level(spread, 30), 12);
    TreeShape small{};
    small[4] = 50000;
    small[9] = 5000;
    small[10] = 4000;
    for (int t = 11; t < 30; ++t) small[static_cast<std::size_t>(t)] = 100;
    EXPECT_EQ(share_level(small, 30), 10);
    TreeShape low{};
    low[3] = 1000000;
    low[29] = 1;
    EXPECT_EQ(share_level(low, 30), SHARED_LEAST);
    TreeShape thin{};
    for (int t = 3; t < 30; ++t) thin[static_cast<std::size_t>(t)] = 1;
    EXPECT_EQ(share_level(thin, 30), SHARED_TERMS);
    EXPECT_EQ(share_level(thin, 60), 18);
    EXPECT_EQ(share_level(TreeShape{}, 55), 16);
}

// A stage of a limit with few terms goes out by the same rule, as far down
// as STAGE_SHARED_LEAST: 9999999/10000000's 8 terms under 10^7 (945,200
// nodes, a small tree) hold 52,000 from 3 terms left up, where 2 terms
// left hold 893,000. With no stage before, the root's children are the
// shares.
TEST(ShareLevel, AStageGoesOutAsFarDownAsThreeTermsLeft) {
    TreeShape eight{};
    const long long nodes[] = {0, 0, 892776, 51168, 687, 55, 10, 3, 1};
    for (std::size_t t = 0; t < std::size(nodes); ++t) eight[t] = nodes[t];
    EXPECT_EQ(stage_share_level(eight, 8), 3);
    eight[3] = 200000;
    EXPECT_EQ(stage_share_level(eight, 8), 4);
    TreeShape bottom{};
    bottom[1] = 1000;
    for (std::size_t t = 2; t <= 6; ++t) bottom[t] = 1;
    EXPECT_EQ(stage_share_level(bottom, 6), STAGE_SHARED_LEAST);
    EXPECT_EQ(stage_share_level(TreeShape{}, 8), 7);
}

// A stage after one with most of its nodes inside prime splits goes out
// only where each split lies inside one share, and few nodes are left for
// every walker: as 9699238/9699241's 9 terms under 4,194,304 (1447 · 6703),
// whose splits open five and six terms from the end below a thousand
// nodes outside them. Splits opened at the root would be walked by every
// walker, and keep the stage on one thread. With fewer nodes in splits the
// tree decides as before, and a stage that ended at once is never shared.
TEST(ShareLevel, AStageOfSplitsGoesOutAboveThem) {
    const SearchControl control;
    StageWalk walk;
    walk.took = std::chrono::seconds(1);
    const long long outside[] = {0, 0, 10000, 300, 500, 1189, 84, 11, 3, 1};
    for (std::size_t t = 0; t < std::size(outside); ++t) walk.outside[t] = outside[t];
    walk.split_roots[5] = 200000;
    walk.split_roots[6] = 5000;
    walk.nodes = 217088;
    walk.split_nodes = 205000;
    walk.shape = walk.outside;
    walk.shape[2] += 150000;
    walk.shape[3] += 30000;
    walk.shape[4] += 25000;
    EXPECT_EQ(stage_shares(walk, 9, control), 5);

    StageWalk at_root = walk;
    at_root.split_roots = {};
    at_root.split_roots[9] = 205000;
    EXPECT_EQ(stage_shares(at_root, 9, control), 0);

    StageWalk fewer = walk;
    fewer.split_nodes = 150000;
    EXPECT_EQ(stage_shares(fewer, 9, control), stage_share_level(fewer.shape, 9));

    StageWalk short_stage = walk;
    short_stage.took = std::chrono::milliseconds(1);
    EXPECT_EQ(stage_shares(short_stage, 9, control), 0);
}

// Every stage of a limit with few terms shared out among two or four
// walkers, from the first: the same list as on one thread, where a tie goes
// to the first list (13/20: 2 12 15 against 3 4 15), where the answer comes
// last (3/7), where many pairs end the list (999999/1000000, 27538/27539),
// and where there is none.
TEST(SearchBest, SharedStagesChooseTheSame) {
    const std::pair<ll, ll> cases[] = {
        {13, 20},     {3, 7},           {5, 121},          {7, 15},         {999999, 1000000}, {27538, 27539},
        {34107, 39682}, {1395816, 2680201}, {2211809, 4770308}, {7, 10000000}, {5, 9393931},     {12345, 7654321},
    };
    SearchControl alone;
    alone.walkers = 1;
    alone.share_stages_after = std::chrono::steady_clock::duration::max();
    for (const int walkers : {2, 4}) {
        SearchControl shared;
        shared.walkers = walkers;
        shared.share_stages_after = std::chrono::steady_clock::duration::zero();
        for (const auto& [a, b] : cases)
            EXPECT_TRUE(same_choice(a, b, alone, shared, std::chrono::seconds(60))) << fraction(a, b) << ", " << walkers;
    }
    // Stages that lie mostly inside prime splits, shared out above the
    // nodes that open them, after a stage of any length.
    const std::pair<ll, ll> in_splits[] = {{1163221, 1995743}, {1583889, 2893669}, {191589, 191591}};
    SearchControl split_shares;
    split_shares.walkers = 4;
    split_shares.share_stages_after = std::chrono::nanoseconds(1);
    for (const auto& [a, b] : in_splits)
        EXPECT_TRUE(same_choice(a, b, alone, split_shares, std::chrono::seconds(60))) << fraction(a, b);
}

TEST(GetSuccessors, StopsWhereTheRemainingTermsCannotReachTheValue) {
    // 4/5 in three terms: 1/2 + 1/3 + 1/4 > 4/5 > 1/3 + 1/4 + 1/5.
    Search search = make_search(3, {{5, 1, 5}});
    Candidates c = get_successors(search, {4, 5}, 0);
    EXPECT_EQ(c.first, 2);
    EXPECT_EQ(c.last, 2);
    // 3 in eleven terms: 1/2 + 1/3 + ... + 1/12 falls short, so only 1 can start.
    search = make_search(11, {});
    c = get_successors(search, {3, 1}, 0);
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.last, 1);
}

TEST(GetSuccessors, ASmallerBoundRaisesTheFirstCandidate) {
    // 1/7 in three terms: 1/8 is the first below 1/7, and 1/20 + 1/21 + 1/22 is
    // the last run that still reaches it.
    Search search = make_search(3, {{7, 1, 7}});
    EXPECT_EQ(get_successors(search, {1, 7}, 0).first, 8);
    EXPECT_EQ(get_successors(search, {1, 7}, 0).last, 20);
    // With no denominator above 60 the other two add at most 1/59 + 1/60, so the
    // first must leave no more than that: 1/d <= 1/7 - 1/59 - 1/60, d >= 10.
    set_bound(search, 60);
    EXPECT_EQ(get_successors(search, {1, 7}, 0).first, 10);
    EXPECT_EQ(get_successors(search, {1, 7}, 0).last, 20);
}

TEST(PlainSearch, RecordsEverySolutionInLexicographicOrder) {
    const std::pair<std::pair<ll, ll>, std::vector<Dens>> cases[] = {
        {{4, 5}, {{2, 4, 20}, {2, 5, 10}}},
        {{3, 7}, {{3, 11, 231}, {3, 12, 84}, {3, 14, 42}, {3, 15, 35}, {4, 6, 84}, {4, 7, 28}}},
        {{13, 20}, {{2, 7, 140}, {2, 8, 40}, {2, 10, 20}, {2, 12, 15}, {3, 4, 15}}},
        {{8, 25}, {{4, 15, 300}, {4, 20, 50}, {5, 10, 50}}},
        {{7, 12}, {{2, 12}, {3, 4}}},
    };
    for (const auto& [fraction, expected] : cases) {
        std::vector<Dens> found;
        for (const auto& s : plain::solutions_at_first_limit(fraction.first, fraction.second)) found.push_back(s.dens);
        EXPECT_EQ(found, expected) << fraction.first << "/" << fraction.second;
    }
    EXPECT_EQ(plain::solutions_at_first_limit(5, 121).size(), 21u);
}

}  // namespace
}  // namespace egyptian
