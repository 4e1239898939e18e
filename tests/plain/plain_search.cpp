/*
 * Finds the shortest sum of distinct unit fractions by iterative deepening: the limit on the
 * number of terms grows from 1, and the first limit with a solution ends the search. At each limit
 * a depth-first walk extends a State, which holds the reduced remainder and the denominators used
 * so far, by each candidate denominator in increasing order. Among the solutions of that limit,
 * the one with the smallest last denominator is chosen.
 */
#include "plain/plain_search.hpp"

#include <cstdio>
#include <cstdlib>

namespace plain {

namespace {

constexpr ll MAX_D = 10000000;

// A wrapped product would silently give a wrong answer, so overflow ends the process with status
// 4.
i128 checked_mul(i128 a, i128 b) {
    i128 out;
    if (__builtin_mul_overflow(a, b, &out)) {
        std::fputs("plain search: 128-bit overflow\n", stderr);
        std::exit(4);
    }
    return out;
}

i128 gcd(i128 a, i128 b) {
    while (b != 0) {
        const i128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

State reduce_state(i128 n, i128 d, std::vector<ll> dens) {
    const i128 g = gcd(n < 0 ? -n : n, d);
    return State{n / g, d / g, std::move(dens)};
}

std::vector<State> get_successors(const State& state, int limit, int depth) {
    std::vector<State> res;
    const i128 r = state.num, s = state.den;
    if (r == 0) return res;
    const ll last_d = state.dens.empty() ? 1 : state.dens.back() + 1;
    // This is s/r rounded up, the first d with 1/d no greater than the remainder: for 4/5 it is (4
    // + 5 - 1) / 4 = 2.
    const i128 min_d = (r + s - 1) / r;
    const int rem_steps = limit - depth;
    const double target = static_cast<double>(r) / static_cast<double>(s);
    for (i128 d = min_d > last_d ? min_d : last_d; d <= MAX_D; ++d) {
        double max_sum_after = 0.0;
        // The later terms add up to most when they are d+1, d+2 and so on. For 4/5 in three terms,
        // d = 3 gives at most 1/3 + 1/4 + 1/5 = 0.783, too little, so only d = 2 is tried.
        for (int i = 1; i < rem_steps; ++i) max_sum_after += 1.0 / static_cast<double>(d + i);
        const double this_contrib = 1.0 / static_cast<double>(d);
        // The bound only shrinks as d grows, so no later d can succeed; 1e-10 leaves room for
        // rounding in the doubles.
        if (target - 1e-10 > max_sum_after + this_contrib) break;
        const i128 new_num = checked_mul(r, d) - s;
        if (new_num < 0) continue;
        std::vector<ll> dens = state.dens;
        dens.push_back(static_cast<ll>(d));
        res.push_back(reduce_state(new_num, checked_mul(s, d), std::move(dens)));
    }
    return res;
}

void dfs(const State& state, int depth, int limit, std::vector<State>& solutions) {
    if (depth > limit) return;
    if (state.num == 0 && !state.dens.empty()) {
        solutions.push_back(state);
        return;
    }
    for (const State& next : get_successors(state, limit, depth)) dfs(next, depth + 1, limit, solutions);
}

}  // namespace

std::vector<State> solutions_at_first_limit(ll a, ll b) {
    const State start = reduce_state(a, b, {});
    for (int limit = 1; limit <= 101; ++limit) {
        std::vector<State> solutions;
        dfs(start, 0, limit, solutions);
        if (!solutions.empty()) return solutions;
    }
    return {};
}

std::optional<std::vector<ll>> best_representation(ll a, ll b) {
    const std::vector<State> solutions = solutions_at_first_limit(a, b);
    if (solutions.empty()) return std::nullopt;
    const State* best = nullptr;
    ll best_max = INT64_MAX;
    for (const State& s : solutions) {
        // The strict comparison keeps the first found on a tie. For 4/5, {2, 4, 20} comes first
        // and {2, 5, 10} replaces it, as 10 < 20.
        if (s.dens.back() < best_max) {
            best = &s;
            best_max = s.dens.back();
        }
    }
    return best->dens;
}

}  // namespace plain
