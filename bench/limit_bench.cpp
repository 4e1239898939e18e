// Searches one depth limit of one fraction under one cap, on one thread, and
// prints what the search did: its nodes (and how many were carried wide), by
// the number of terms left, the time, and the best list found (none: the
// limit holds nothing under the cap). For timing a rule on the trees that
// long searches walk, without the deepening, the cap stages or the walkers.
//
//   limit_bench A B LIMIT CAP [--no-splits] [--seconds S] [--nodes N]
//
// --no-splits scans every node term by term; --seconds stops the search
// after S seconds, --nodes after about N nodes, at the same node on every
// run (the figures are then those of the part it walked).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "solver/carry.hpp"
#include "solver/search.hpp"

using namespace egyptian;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: limit_bench A B LIMIT CAP [--no-splits] [--seconds S] [--nodes N]\n", stderr);
        return 2;
    }
    const ll a = std::atoll(argv[1]), b = std::atoll(argv[2]);
    const int limit = std::atoi(argv[3]);
    const ll cap = std::atoll(argv[4]);
    if (a <= 0 || b <= 0 || std::gcd(a, b) != 1 || limit < 3 || limit > LAST_LIMIT || cap < 1 || cap > MAX_D) {
        std::fputs("limit_bench: A/B in lowest terms, 3 <= LIMIT <= 101, 1 <= CAP <= 10^7\n", stderr);
        return 2;
    }
    bool splits = true;
    double seconds = 0;
    ll nodes = 0;
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-splits") splits = false;
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (arg == "--nodes" && i + 1 < argc) nodes = std::atoll(argv[++i]);
        else {
            std::fprintf(stderr, "limit_bench: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    ll rest = 0;
    const std::vector<DenPower> factors = den_powers({a, b}, factor_up_to(b, MAX_D, rest));
    if (rest != 1) {
        std::fputs("limit_bench: B has a prime factor above 10^7\n", stderr);
        return 2;
    }
    Search search = make_search(limit, factors);
    search.split_on_primes = splits;
    set_bound(search, cap);
    SearchControl control;
    const auto start = std::chrono::steady_clock::now();
    if (seconds > 0)
        control.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (nodes > 0) control.node_limit = nodes;
    search.control = &control;
    dfs(search, {a, b}, 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%lld/%lld, %d terms under %lld%s: %lld nodes (%lld wide, %lld in splits), %.2f s%s\n",
                static_cast<long long>(a), static_cast<long long>(b), limit, static_cast<long long>(cap),
                splits ? "" : ", no splits", search.stats.nodes, search.stats.wide_nodes, nodes_in_splits(search.stats),
                took, search.stopped ? ", stopped" : "");
    std::printf("nodes by terms left:");
    for (int t = 1; t <= limit; ++t)
        if (search.stats.by_terms_left[static_cast<std::size_t>(t)] != 0)
            std::printf(" %d:%lld", t, search.stats.by_terms_left[static_cast<std::size_t>(t)]);
    std::printf("\nbest:");
    if (search.best.empty()) std::printf(" none");
    for (const ll d : search.best) std::printf(" %lld", static_cast<long long>(d));
    std::printf("\n");
    return 0;
}
