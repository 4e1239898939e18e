// The console front end: asks for a fraction, prints its representation.

#include <cstdint>
#include <iostream>

#include "solver/search.hpp"

namespace {

using egyptian::ll;

enum class ReadError { none, not_a_number, out_of_range };

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads one decimal integer: blanks skipped, an optional sign, then digits up
// to the first non-digit, which is left unread.
ReadError read_integer(std::istream& in, ll& value) {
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

int reject(ReadError error) {
    std::cout << (error == ReadError::out_of_range
                      ? "Invalid input: number out of range.\n"
                      : "Invalid input: expected two integers (numerator and denominator).\n")
              << std::flush;
    return 2;
}

}  // namespace

int main() {
    std::cout << "Enter numerator and denominator (a b, with 0 < a < b, gcd=1): " << std::flush;
    ll a = 0, b = 0;
    if (const ReadError error = read_integer(std::cin, a); error != ReadError::none) return reject(error);
    if (const ReadError error = read_integer(std::cin, b); error != ReadError::none) return reject(error);

    const egyptian::State result = egyptian::find_best_egyptian(a, b);
    std::cout << a << '/' << b << " = ";
    for (std::size_t i = 0; i < result.dens.size(); ++i) std::cout << (i == 0 ? "" : " + ") << "1/" << result.dens[i];
    std::cout << '\n' << std::flush;
    std::cout << "Length: " << result.dens.size() << '\n' << std::flush;
    std::cout << "Max denominator: " << result.max_den() << '\n' << std::flush;
    return 0;
}
