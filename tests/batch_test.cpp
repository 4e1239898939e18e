// The batch: one record per input line, bad lines included, in input order
// at every job count, streamed while the input is still open.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string PROGRAM = EGYPTIAN_PROGRAM;

ProgramRun run_batch(const std::vector<std::string>& extra_args, const std::string& input) {
    RunOptions options;
    options.args = {"--batch"};
    options.args.insert(options.args.end(), extra_args.begin(), extra_args.end());
    options.timeout_seconds = 120;
    return run_program(PROGRAM, input, options);
}

// Every outcome, and lines that are not fractions in the ways a file can
// spoil them: words, nothing, a third number, a number out of range, blanks
// and a carriage return around the numbers, quotes and a backslash, bytes
// outside ASCII, and a last line without a line end.
const std::string MIXED_INPUT =
    "4 5\n"
    "four\n"
    "\n"
    "  6\t14  \r\n"
    "1 0\n"
    "4 5 6\n"
    "1 99999999999999999999\n"
    "+4 010\n"
    "\"q\\ \xc3\xa9\n"
    "3 1\n"
    "7 12";

TEST(Batch, WritesOneRecordPerLineWithBadLinesMixedIn) {
    const ProgramRun r = run_batch({}, MIXED_INPUT);
    EXPECT_EQ(r.out,
              "4 5\tfound\t3\t10\t2 5 10\n"
              "four\tinvalid\t0\t0\t\n"
              "\tinvalid\t0\t0\t\n"
              "6 14\tfound\t3\t28\t4 7 28\n"
              "1 0\tno-representation\t0\t0\t\n"
              "4 5 6\tinvalid\t0\t0\t\n"
              "1 99999999999999999999\tinvalid\t0\t0\t\n"
              "+4 010\tfound\t2\t15\t3 15\n"
              "\"q\\ ??\tinvalid\t0\t0\t\n"
              "3 1\tfound\t13\t24\t1 2 3 4 5 6 8 9 10 15 18 20 24\n"
              "7 12\tfound\t2\t4\t3 4\n");
    // The outcomes are in the records; the batch itself succeeded.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Batch, WritesTheSameRecordsAsJsonLines) {
    const ProgramRun r = run_batch({"--json"}, MIXED_INPUT);
    const std::string none = R"(,"length":0,"max_denominator":0,"denominators":[]})"
                             "\n";
    EXPECT_EQ(r.out, R"({"input":"4 5","outcome":"found","length":3,"max_denominator":10,"denominators":[2,5,10]})"
                     "\n"
                     R"({"input":"four","outcome":"invalid")" + none +
                         R"({"input":"","outcome":"invalid")" + none +
                         R"({"input":"6 14","outcome":"found","length":3,"max_denominator":28,"denominators":[4,7,28]})"
                         "\n"
                         R"({"input":"1 0","outcome":"no-representation")" + none +
                         R"({"input":"4 5 6","outcome":"invalid")" + none +
                         R"({"input":"1 99999999999999999999","outcome":"invalid")" + none +
                         R"({"input":"+4 010","outcome":"found","length":2,"max_denominator":15,"denominators":[3,15]})"
                         "\n"
                         R"({"input":"\"q\\ ??","outcome":"invalid")" + none +
                         R"({"input":"3 1","outcome":"found","length":13,"max_denominator":24,"denominators":[1,2,3,4,5,6,8,9,10,15,18,20,24]})"
                         "\n"
                         R"({"input":"7 12","outcome":"found","length":2,"max_denominator":4,"denominators":[3,4]})"
                         "\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Batch, TheTimeLimitStopsEachSearchAndTheBatchGoesOn) {
    const ProgramRun r = run_batch({"--time-limit", "0"}, "4 5\n6 1\nx\n3 7\n");
    // 6/1 is proved to have no representation before any search.
    EXPECT_EQ(r.out,
              "4 5\tstopped\t0\t0\t\n"
              "6 1\tno-representation\t0\t0\t\n"
              "x\tinvalid\t0\t0\t\n"
              "3 7\tstopped\t0\t0\t\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Batch, NoInputGivesNoRecords) {
    const ProgramRun r = run_batch({}, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

__extension__ typedef __int128 i128;

i128 gcd(i128 a, i128 b) { return b == 0 ? a : gcd(b, a % b); }

// Whether the record is a correct answer to `line`: its input, and for a
// fraction a representation whose unit fractions add up to it exactly.
void expect_answers(const std::string& record, const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(record);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    if (record.back() == '\t') fields.emplace_back();
    ASSERT_EQ(fields.size(), 5u) << record;
    ASSERT_EQ(fields[0], line);
    long long a = 0, b = 0;
    if (!(std::istringstream(line) >> a >> b)) {
        EXPECT_EQ(fields[1], "invalid") << record;
        return;
    }
    ASSERT_EQ(fields[1], "found") << record;
    std::istringstream dens(fields[4]);
    i128 num = 0, den = 1;
    long long count = 0, last = 0;
    for (long long d; dens >> d; ++count) {
        EXPECT_GT(d, last) << record;
        last = d;
        num = num * d + den;
        den *= d;
        const i128 g = gcd(num, den);
        num /= g;
        den /= g;
    }
    const i128 g = gcd(a, b);
    EXPECT_TRUE(num == a / g && den == b / g) << record;
    EXPECT_EQ(fields[2], std::to_string(count)) << record;
    EXPECT_EQ(fields[3], std::to_string(last)) << record;
}

TEST(Batch, KeepsTheInputOrderAtEveryJobCount) {
    // Fractions of one to six terms, whose searches take very different
    // times, with bad lines among them.
    std::vector<std::string> lines;
    for (int b = 2; b <= 40; ++b)
        for (int a = 1; a < b; ++a) {
            lines.push_back(std::to_string(a) + " " + std::to_string(b));
            if (lines.size() % 50 == 0) lines.push_back("line " + std::to_string(lines.size()));
        }
    std::string input;
    for (const std::string& line : lines) input += line + "\n";

    const ProgramRun one = run_batch({"--jobs", "1"}, input);
    ASSERT_EQ(one.status, 0);
    std::stringstream records(one.out);
    std::size_t i = 0;
    for (std::string record; std::getline(records, record); ++i) {
        ASSERT_LT(i, lines.size());
        expect_answers(record, lines[i]);
    }
    EXPECT_EQ(i, lines.size());

    for (const char* jobs : {"2", "3", "8"}) {
        const ProgramRun many = run_batch({"--jobs", jobs}, input);
        EXPECT_EQ(many.status, 0) << jobs << " jobs";
        EXPECT_TRUE(many.out == one.out) << "the records differ at " << jobs << " jobs";
    }
}

TEST(Batch, StreamsEachRecordWhileTheInputIsStillOpen) {
    const std::string record = "4 5\tfound\t3\t10\t2 5 10\n";
    for (const char* jobs : {"1", "4"})
        EXPECT_EQ(output_while_open(PROGRAM, {"--batch", "--jobs", jobs}, "4 5\n", record.size(), 30), record) << jobs;
}

TEST(Batch, ReadsAndWritesALongBatchWhole) {
    // Far more lines than a batch reads ahead or a pipe holds.
    std::string input, expected;
    for (int n = 2; n <= 40001; ++n) {
        input += "1 " + std::to_string(n) + "\n";
        expected += "1 " + std::to_string(n) + "\tfound\t1\t" + std::to_string(n) + "\t" + std::to_string(n) + "\n";
    }
    for (const char* jobs : {"1", "2"}) {
        const ProgramRun r = run_batch({"--jobs", jobs}, input);
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_TRUE(r.out == expected) << jobs << " jobs: " << r.out.size() << " bytes instead of " << expected.size();
    }
}

}  // namespace
