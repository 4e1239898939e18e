#pragma once
// The batch's records: one line of input becomes one line of output that a
// program can read, as tab-separated fields or as a JSON object.
//
// Tab-separated: input, outcome, length, largest denominator, denominators
// (separated by spaces), e.g. "4 5\tfound\t3\t10\t2 5 10". Without a
// representation the length and largest denominator are 0 and the last field
// is empty. JSON: {"input":"4 5","outcome":"found","length":3,
// "max_denominator":10,"denominators":[2,5,10]}.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solver/search.hpp"

namespace egyptian::console {

enum class RecordOutcome { found, no_representation, invalid, stopped };

struct Record {
    // The line as given, with the blanks around it removed, each blank inside
    // it (a tab, say) written as a space and every other byte that is not
    // printable ASCII as '?', so that it never breaks a field or a JSON
    // string.
    std::string input;
    RecordOutcome outcome = RecordOutcome::invalid;
    // With found, the chosen denominators in increasing order.
    std::vector<ll> dens;
};

// The outcome's name in a record: found, no-representation, invalid or
// stopped.
std::string_view outcome_name(RecordOutcome outcome);

// A line of a batch as a fraction: two integers, read as the dialogue reads
// them, and nothing else but blanks; none when the line is anything else.
std::optional<std::pair<ll, ll>> parse_line(std::string_view line);

// The record of `line` whose search ended with `result`.
Record searched_record(std::string_view line, const SearchResult& result);
// The record of a line that is not a fraction.
Record invalid_record(std::string_view line);

// The record as one line, line end included.
std::string format_record(const Record& record, bool json);

}  // namespace egyptian::console
