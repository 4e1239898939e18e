// In-process timings of the search on the benchmark instances, without the
// cost of starting a process: one benchmark per instance.

#include <benchmark/benchmark.h>

#include <string>

#include "instances.hpp"
#include "solver/search.hpp"

int main(int argc, char** argv) {
    for (const Instance& instance : read_instances(INSTANCES_FILE)) {
        // The frontier is open: its instances may not finish.
        if (instance.tag == "frontier") continue;
        const egyptian::ll a = instance.a, b = instance.b;
        benchmark::RegisterBenchmark((std::to_string(a) + "/" + std::to_string(b)).c_str(), [a, b](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(egyptian::search_best(a, b));
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
