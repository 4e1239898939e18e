// Runs the program, and the plain reference search, on every benchmark
// instance and prints a table: the answer's length and largest denominator,
// each program's wall time and peak memory, and the speed-up.
//
//   instances_bench [--instances FILE] [--plain-timeout S] [--timeout S] [--no-plain]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "instances.hpp"
#include "run_program.hpp"

namespace {

struct Options {
    std::string instances = INSTANCES_FILE;
    double timeout = 60;
    double plain_timeout = 60;
    bool plain = true;
};

// "terms / largest denominator", or what the program said instead.
std::string answer_of(const ProgramRun& run) {
    // The timeout is tested before the status, so a run cut off at its limit is reported as such
    // whatever status it ended with.
    if (run.timed_out) return "timed out";
    if (run.status == 1) return "no solution";
    if (run.status != 0) return "exit " + std::to_string(run.status);
    const auto length = run.out.find("Length: ");
    const auto max_den = run.out.find("Max denominator: ");
    // Both labels must be present before the offsets below are used: npos + 8 would wrap round to
    // 7 and read from an unrelated place.
    if (length == std::string::npos || max_den == std::string::npos) return "unreadable";
    // 8 and 17 are the lengths of the two labels. atoll stops at the first character that is not a
    // digit, so "Length: 5" and "Max denominator: 120" on separate lines give "5 / 120".
    return std::to_string(std::atoll(run.out.c_str() + length + 8)) + " / " +
           std::to_string(std::atoll(run.out.c_str() + max_den + 17));
}

// An option that needs a value but comes last fails its has_value test and falls through to the
// final else, so it is refused like an unknown one.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--instances" && has_value) options.instances = argv[++i];
        else if (arg == "--timeout" && has_value) options.timeout = std::atof(argv[++i]);
        else if (arg == "--plain-timeout" && has_value) options.plain_timeout = std::atof(argv[++i]);
        else if (arg == "--no-plain") options.plain = false;
        else return false;
    }
    // atof gives 0 for text that is not a number, so this refuses "--timeout abc" along with zero
    // and negative limits.
    return options.timeout > 0 && options.plain_timeout > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("usage: instances_bench [--instances FILE] [--timeout S] [--plain-timeout S] [--no-plain]\n", stderr);
        return 2;
    }
    const std::vector<Instance> instances = read_instances(options.instances);
    if (instances.empty()) {
        std::fprintf(stderr, "no instances in %s\n", options.instances.c_str());
        return 2;
    }

    std::printf("%-13s %-9s %-22s %10s %9s %11s %9s\n", "instance", "tag", "terms / max den", "time s", "peak MiB",
                "plain s", "speed-up");
    double log_sum = 0.0, slowest_hard = 0.0;
    long peak_kib = 0;
    int ratios = 0;
    for (const Instance& instance : instances) {
        // Serves as both the program's input, once a newline is added, and the row's first column.
        const std::string input = std::to_string(instance.a) + " " + std::to_string(instance.b);
        const ProgramRun run = run_program(EGYPTIAN_PROGRAM, input + "\n", options.timeout);
        peak_kib = std::max(peak_kib, run.peak_kib);
        if (instance.tag == "hard") slowest_hard = std::max(slowest_hard, run.seconds);

        // These values stand when the plain search is skipped. After a plain timeout the speed-up
        // stays blank, since only a lower bound on it is known.
        std::string plain_time = "not run", speed_up = "";
        // The plain search takes positive fractions only, and the frontier is
        // open even for the fast one.
        const bool positive = instance.a > 0 && instance.b > 0;
        if (options.plain && positive && instance.tag != "frontier") {
            const ProgramRun plain = run_program(PLAIN_PROGRAM, input + "\n", options.plain_timeout);
            char buffer[32];
            if (plain.timed_out) {
                std::snprintf(buffer, sizeof buffer, "> %.0f", options.plain_timeout);
                plain_time = buffer;
            } else {
                std::snprintf(buffer, sizeof buffer, "%.3f", plain.seconds);
                plain_time = buffer;
                const double ratio = plain.seconds / run.seconds;
                std::snprintf(buffer, sizeof buffer, "%.0fx", ratio);
                speed_up = buffer;
                // Summing logarithms gives the geometric mean at the end: ratios of 10 and 1000
                // average to 100x, where an arithmetic mean would give 505x and let one large
                // ratio dominate.
                log_sum += std::log(ratio);
                ++ratios;
            }
        }
        std::printf("%-13s %-9s %-22s %10.3f %9.1f %11s %9s\n", input.c_str(), instance.tag.c_str(),
                    answer_of(run).c_str(), run.seconds, run.peak_kib / 1024.0, plain_time.c_str(), speed_up.c_str());
        // Shows each row as soon as it is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    // Without the guard, a run with --no-plain would divide zero by zero.
    if (ratios > 0) std::printf("\ngeometric-mean speed-up over %d instances the plain search finished: %.0fx\n", ratios, std::exp(log_sum / ratios));
    std::printf("slowest hard instance: %.3f s; largest peak memory: %.1f MiB\n", slowest_hard, peak_kib / 1024.0);
    return 0;
}
