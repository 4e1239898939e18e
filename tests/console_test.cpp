// The program as a user meets it: text on standard input, then exactly what
// appears on standard output and the exit status.

#include <gtest/gtest.h>

#include <string>

#include "run_program.hpp"

namespace {

// Ends in a space with no newline, so the answer continues on the same line and expected outputs
// are joined straight onto it.
const std::string PROMPT = "Enter numerator and denominator (a b, with 0 < a < b, gcd=1): ";
const std::string NONE = "No solution found within limit.\n";
const std::string NOT_TWO = "Invalid input: expected two integers (numerator and denominator).\n";
const std::string TOO_BIG = "Invalid input: number out of range.\n";

struct Case {
    std::string input;
    std::string output;  // after the prompt
    // 0 when a representation is written, 1 when there is none, 2 when the input is rejected.
    int status;
};

// first_line echoes the values unreduced: input 6 14 must give 6/14, although its terms are those
// of 3/7.
std::string result(const std::string& first_line, int length, long long max_den) {
    return first_line + "\nLength: " + std::to_string(length) + "\nMax denominator: " + std::to_string(max_den) + "\n";
}

// EXPECT does not stop at a failure, so one bad case still lets the rest of a table run. Standard
// error must stay empty even for rejected input, whose message goes to standard output.
void expect_runs(const Case& c) {
    const ProgramRun run = run_program(EGYPTIAN_PROGRAM, c.input, 60);
    EXPECT_EQ(run.out, PROMPT + c.output) << "input: " << c.input;
    EXPECT_EQ(run.status, c.status) << "input: " << c.input;
    EXPECT_EQ(run.err, "") << "input: " << c.input;
}

// The table tests compare the complete output, so they would pass even if the prompt appeared only
// after the input was read; this one catches a missing flush.
TEST(Console, ShowsThePromptBeforeWaitingForInput) {
    EXPECT_EQ(output_before_input(EGYPTIAN_PROGRAM, PROMPT.size(), 10), PROMPT);
}

TEST(Console, WritesTheRepresentationItsLengthAndLargestDenominator) {
    const Case cases[] = {
        {"1 2\n", result("1/2 = 1/2", 1, 2), 0},
        {"2 3\n", result("2/3 = 1/2 + 1/6", 2, 6), 0},
        {"4 5\n", result("4/5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
        {"3 7\n", result("3/7 = 1/4 + 1/7 + 1/28", 3, 28), 0},
        {"7 12\n", result("7/12 = 1/3 + 1/4", 2, 4), 0},
        {"13 20\n", result("13/20 = 1/2 + 1/12 + 1/15", 3, 15), 0},
        {"6 14\n", result("6/14 = 1/4 + 1/7 + 1/28", 3, 28), 0},
        {"2 1\n", result("2/1 = 1/1 + 1/2 + 1/3 + 1/6", 4, 6), 0},
        {"3 2\n", result("3/2 = 1/1 + 1/2", 2, 2), 0},
        {"5 5\n", result("5/5 = 1/1", 1, 1), 0},
        {"-4 -5\n", result("-4/-5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
        {"7 10000000\n", result("7/10000000 = 1/2160000 + 1/4218750", 2, 4218750), 0},
    };
    for (const auto& c : cases) expect_runs(c);
}

// A leading zero does not mean octal: 010 is ten. A number ends at the first character that cannot
// continue it, so 5abc reads as 5.
TEST(Console, ReadsNumbersAsWrittenAndEchoesTheirValues) {
    const Case cases[] = {
        {"+4 010\n", result("4/10 = 1/3 + 1/15", 2, 15), 0},
        {"4\n5\n", result("4/5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
        {" \t\r\v\f4\n\n 5", result("4/5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
        {"4 5 trailing words are never read", result("4/5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
        {"4 5abc", result("4/5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
        // The first number ends at the sign, which starts the second.
        {"4-5", NONE, 1},
        {"0000000000000000000000004 +0005\n", result("4/5 = 1/2 + 1/5 + 1/10", 3, 10), 0},
    };
    for (const auto& c : cases) expect_runs(c);
}

// 1/10000001 is already a unit fraction but lies beyond the denominator limit. A zero denominator
// also gives status 1, not 2. Two minus signs cannot simply be cancelled up front: -1 -3 expects
// no solution, while -4 -5 has one.
TEST(Console, SaysWhenThereIsNoRepresentation) {
    const Case cases[] = {
        {"1 10000001\n", NONE, 1}, {"6 1\n", NONE, 1},     {"0 5\n", NONE, 1},   {"0 -5\n", NONE, 1},
        {"5 0\n", NONE, 1},        {"0 0\n", NONE, 1},     {"1 -3\n", NONE, 1},  {"-3 4\n", NONE, 1},
        {"-5 0\n", NONE, 1},       {"-1 -3\n", NONE, 1},   {"-1 -2\n", NONE, 1}, {"2 10000019\n", NONE, 1},
        {"3 9999991\n", NONE, 1},
    };
    for (const auto& c : cases) expect_runs(c);
}

// In 4.5 6 the first number stops at the point, and .5 cannot start the second. The out-of-range
// values begin one step outside the signed 64-bit range at either end.
TEST(Console, RejectsInputThatIsNotTwoIntegers) {
    const Case cases[] = {
        {"", NOT_TWO, 2},
        {"4", NOT_TWO, 2},
        {"4 \n", NOT_TWO, 2},
        {"four five", NOT_TWO, 2},
        {"4 five", NOT_TWO, 2},
        {"- 5", NOT_TWO, 2},
        {"4 +", NOT_TWO, 2},
        {"4.5 6", NOT_TWO, 2},
        {"9223372036854775808 1", TOO_BIG, 2},
        {"1 -9223372036854775809", TOO_BIG, 2},
        {"1 99999999999999999999999", TOO_BIG, 2},
    };
    for (const auto& c : cases) expect_runs(c);
}

// The lowest value, -2^63, has no positive counterpart in 64 bits, so negating it or dividing it
// by -1 there would overflow.
TEST(Console, StaysExactAtTheEndsOfThe64BitRange) {
    const Case cases[] = {
        {"-9223372036854775808 -9223372036854775808", result("-9223372036854775808/-9223372036854775808 = 1/1", 1, 1), 0},
        {"9223372036854775807 9223372036854775807", result("9223372036854775807/9223372036854775807 = 1/1", 1, 1), 0},
        {"-9223372036854775808 -1", NONE, 1},
        {"-9223372036854775808 -3", NONE, 1},
        {"-5 -9223372036854775808", NONE, 1},
        {"9223372036854775807 1", NONE, 1},
        {"1 9223372036854775807", NONE, 1},
        {"-9223372036854775808 9223372036854775807", NONE, 1},
        {"9223372036854775807 -9223372036854775808", NONE, 1},
        {"1 -9223372036854775808", NONE, 1},
        {"0 -9223372036854775808", NONE, 1},
        {"-9223372036854775808 0", NONE, 1},
    };
    for (const auto& c : cases) expect_runs(c);
}

}  // namespace
