/*
 * Turns a batch line into a fraction and a finished search into an output line. parse_line accepts
 * or rejects the raw text; searched_record or invalid_record then pairs a cleaned copy of that
 * text with an outcome, and format_record writes the pair as tab-separated fields or JSON.
 * Cleaning the input when the record is made is what lets both writers insert it with little or no
 * escaping.
 */
#include "console/record.hpp"

#include "console/integer.hpp"

namespace egyptian::console {
namespace {

std::string printable(std::string_view line) {
    std::size_t first = 0, last = line.size();
    while (first < last && is_blank(static_cast<unsigned char>(line[first]))) ++first;
    while (last > first && is_blank(static_cast<unsigned char>(line[last - 1]))) --last;
    std::string text(line.substr(first, last - first));
    for (char& c : text) {
        if (is_blank(static_cast<unsigned char>(c))) c = ' ';
        else if (c < ' ' || c > '~') c = '?';
    }
    return text;
}

RecordOutcome record_outcome(Outcome outcome) {
    switch (outcome) {
        case Outcome::found:
            return RecordOutcome::found;
        case Outcome::no_solution:
            return RecordOutcome::no_representation;
        case Outcome::stopped:
            break;
    }
    return RecordOutcome::stopped;
}

std::string joined(const std::vector<ll>& dens, char separator) {
    std::string text;
    for (const ll d : dens) {
        if (!text.empty()) text += separator;
        text += std::to_string(d);
    }
    return text;
}

// Relies on the denominators being in increasing order; an empty list gives 0.
ll largest(const std::vector<ll>& dens) { return dens.empty() ? 0 : dens.back(); }

// The tab before the denominators is written even when there are none, so each record has the same
// number of fields.
std::string tab_separated(const Record& record) {
    std::string line = record.input + "\t" + std::string(outcome_name(record.outcome)) + "\t" +
                       std::to_string(record.dens.size()) + "\t" + std::to_string(largest(record.dens)) + "\t";
    return line + joined(record.dens, ' ') + "\n";
}

// The input is printable ASCII, so '"' and '\' are all there is to escape.
std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string json_object(const Record& record) {
    std::string line = "{\"input\":";
    line += json_string(record.input);
    line += ",\"outcome\":\"" + std::string(outcome_name(record.outcome));
    line += "\",\"length\":" + std::to_string(record.dens.size());
    line += ",\"max_denominator\":" + std::to_string(largest(record.dens));
    line += ",\"denominators\":[";
    return line + joined(record.dens, ',') + "]}\n";
}

}  // namespace

std::string_view outcome_name(RecordOutcome outcome) {
    switch (outcome) {
        case RecordOutcome::found:
            return "found";
        case RecordOutcome::no_representation:
            return "no-representation";
        case RecordOutcome::invalid:
            return "invalid";
        case RecordOutcome::stopped:
            break;
    }
    return "stopped";
}

// Checks the form only: a zero or negative denominator is still returned as a pair.
std::optional<std::pair<ll, ll>> parse_line(std::string_view line) {
    TextCursor cursor{line};
    ll a = 0, b = 0;
    // The second read resumes where the first stopped. "4/5" is rejected because the '/' left
    // unread is not a blank, a sign or a digit.
    if (read_integer(cursor, a) != ReadError::none || read_integer(cursor, b) != ReadError::none) return std::nullopt;
    while (is_blank(cursor.peek())) cursor.get();
    // Rejects a third number, as in "4 5 6", while a trailing carriage return has already been
    // skipped as a blank.
    if (!cursor.at_end()) return std::nullopt;
    return std::pair{a, b};
}

Record searched_record(std::string_view line, const SearchResult& result) {
    Record record{printable(line), record_outcome(result.outcome), {}};
    // For other outcomes dens stays empty, which makes the length and largest denominator come out
    // as 0.
    if (result.outcome == Outcome::found) record.dens = result.best.dens;
    return record;
}

Record invalid_record(std::string_view line) { return {printable(line), RecordOutcome::invalid, {}}; }

std::string format_record(const Record& record, bool json) { return json ? json_object(record) : tab_separated(record); }

}  // namespace egyptian::console
