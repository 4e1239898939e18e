// In-process timings of the search on the benchmark instances, without the
// cost of starting a process: one benchmark per instance.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "solver/search.hpp"

int main(int argc, char** argv) {
    std::ifstream file(INSTANCES_FILE);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        egyptian::ll a = 0, b = 0;
        std::string hash, tag;
        if (!(fields >> a >> b)) continue;
        fields >> hash >> tag;
        // The frontier is open: its instances may not finish.
        if (tag.rfind("frontier", 0) == 0) continue;
        benchmark::RegisterBenchmark((std::to_string(a) + "/" + std::to_string(b)).c_str(), [a, b](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(egyptian::search_best(a, b));
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
