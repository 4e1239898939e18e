/*
 * Holds the interactive side of the program: it prompts for a numerator and denominator, reads
 * them, runs the search and writes the answer. run_dialogue does the asking and hands over to
 * run_single, which also works alone for values already known. Both return the process status, and
 * text goes out through write_stdout, whose failure takes the place of the status the answer would
 * have had.
 */
#include "console/dialogue.hpp"

#include <iostream>
#include <string>

#include "console/integer.hpp"
#include "console/output.hpp"
#include "console/solve.hpp"
#include "console/status.hpp"

namespace egyptian::console {
namespace {

const std::string_view PROMPT = "Enter numerator and denominator (a b, with 0 < a < b, gcd=1): ";

int status_of(Outcome outcome) {
    switch (outcome) {
        case Outcome::found:
            return STATUS_FOUND;
        case Outcome::no_solution:
            return STATUS_NO_SOLUTION;
        case Outcome::stopped:
            return STATUS_STOPPED;
    }
    return STATUS_STOPPED;
}

// The representation with the values as read, then its length and largest
// denominator; or the message for an outcome with no representation.
std::string answer_text(ll a, ll b, const SearchResult& result) {
    // The best list is read only for a found outcome; the others return their message here.
    if (result.outcome != Outcome::found) return std::string(outcome_message(result.outcome));
    const State& best = result.best;
    std::string text = std::to_string(a) + "/" + std::to_string(b) + " = ";
    // For 6 and 8 with denominators 2 and 4 this builds "6/8 = 1/2 + 1/4".
    for (std::size_t i = 0; i < best.dens.size(); ++i) text += (i == 0 ? "1/" : " + 1/") + std::to_string(best.dens[i]);
    // The benchmarks search for the exact labels "Length: " and "Max denominator: ", so rewording
    // either makes them print "unreadable".
    text += "\nLength: " + std::to_string(best.dens.size());
    text += "\nMax denominator: " + std::to_string(best.max_den()) + "\n";
    return text;
}

int write_or_fail(std::string_view text, int status) {
    const int error = write_stdout(text);
    return error == 0 ? status : io_failure("write standard output", error);
}

// Call it only after ruling out ReadError::none, which would get the second message.
std::string_view read_error_message(ReadError error) {
    return error == ReadError::out_of_range ? "Invalid input: number out of range.\n"
                                            : "Invalid input: expected two integers (numerator and denominator).\n";
}

}  // namespace

int run_dialogue(std::optional<double> time_limit, Progress& progress) {
    // The prompt is out before the program waits for input.
    if (const int error = write_stdout(PROMPT); error != 0) return io_failure("write standard output", error);
    ll a = 0, b = 0;
    if (const ReadError error = read_integer(std::cin, a); error != ReadError::none)
        return write_or_fail(read_error_message(error), STATUS_INVALID);
    if (const ReadError error = read_integer(std::cin, b); error != ReadError::none)
        return write_or_fail(read_error_message(error), STATUS_INVALID);
    return run_single(a, b, time_limit, progress);
}

int run_single(ll a, ll b, std::optional<double> time_limit, Progress& progress) {
    // A lone search takes slot 0 and no stop flag, where run_batch gives each job its own slot and
    // a shared flag.
    const SearchResult result = solve(a, b, time_limit, progress, 0, nullptr, walkers_per_core());
    return write_or_fail(answer_text(a, b, result), status_of(result.outcome));
}

}  // namespace egyptian::console
