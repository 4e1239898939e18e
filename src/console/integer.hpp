#pragma once
// Reading decimal integers the way the dialogue reads them, from a stream or
// from a piece of text, so that every form of input accepts the same numbers.

#include <cstdint>
#include <string_view>

#include "solver/state.hpp"

namespace egyptian::console {

enum class ReadError { none, not_a_number, out_of_range };

inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A piece of text read like a stream: peek() is -1 at the end.
struct TextCursor {
    std::string_view text;
    std::size_t pos = 0;

    int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
    int get() { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1; }
    bool at_end() const { return pos == text.size(); }
};

// Reads one decimal integer from `in` (a std::istream or a TextCursor):
// blanks skipped, an optional sign, then digits up to the first non-digit,
// which is left unread. `value` holds the number only when the result is
// none.
template <class Source>
ReadError read_integer(Source& in, ll& value) {
    while (is_blank(in.peek())) in.get();
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') negative = in.get() == '-';
    if (!is_digit(in.peek())) return ReadError::not_a_number;
    // The magnitude of INT64_MIN is one more than INT64_MAX.
    const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    while (is_digit(in.peek())) {
        const auto digit = static_cast<std::uint64_t>(in.get() - '0');
        if (magnitude > (limit - digit) / 10) return ReadError::out_of_range;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<ll>(0 - magnitude) : static_cast<ll>(magnitude);
    return ReadError::none;
}

// The whole of `text`, blanks around it allowed, as one integer; anything
// else after the number makes it not_a_number.
inline ReadError parse_integer(std::string_view text, ll& value) {
    TextCursor cursor{text};
    const ReadError error = read_integer(cursor, value);
    if (error != ReadError::none) return error;
    while (is_blank(cursor.peek())) cursor.get();
    return cursor.at_end() ? ReadError::none : ReadError::not_a_number;
}

}  // namespace egyptian::console
