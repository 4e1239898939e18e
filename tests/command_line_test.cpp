// The program's command line as a user or script meets it: the fraction as
// arguments, the time limit, wrong command lines, help and version, failed
// writes, the progress line at a terminal and Ctrl-C.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string PROGRAM = EGYPTIAN_PROGRAM;
const std::string PROMPT = "Enter numerator and denominator (a b, with 0 < a < b, gcd=1): ";
const std::string NONE = "No solution found within limit.\n";
const std::string STOPPED = "Search stopped before an answer was found.\n";
const std::string FOUR_FIFTHS = "4/5 = 1/2 + 1/5 + 1/10\nLength: 3\nMax denominator: 10\n";

ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.args = args;
    options.timeout_seconds = 60;
    return run_program(PROGRAM, input, options);
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text;
}

struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int status;
};

void expect_runs(const Case& c) {
    const ProgramRun r = run(c.args, c.input);
    EXPECT_EQ(r.out, c.out) << joined(c.args);
    EXPECT_EQ(r.status, c.status) << joined(c.args);
    EXPECT_EQ(r.err, "") << joined(c.args);
}

TEST(Arguments, AnswerAtOnceWithTheDialoguesLinesAndStatuses) {
    const Case cases[] = {
        {{"4", "5"}, "", FOUR_FIFTHS, 0},
        // Standard input is not read.
        {{"4", "5"}, "3 7\n", FOUR_FIFTHS, 0},
        {{"+4", "010"}, "", "4/10 = 1/3 + 1/15\nLength: 2\nMax denominator: 15\n", 0},
        {{"-4", "-5"}, "", "-4/-5 = 1/2 + 1/5 + 1/10\nLength: 3\nMax denominator: 10\n", 0},
        {{"7", "10000000"}, "", "7/10000000 = 1/2160000 + 1/4218750\nLength: 2\nMax denominator: 4218750\n", 0},
        {{"-3", "4"}, "", NONE, 1},
        {{"--", "1", "-3"}, "", NONE, 1},
        {{"1", "0"}, "", NONE, 1},
    };
    for (const Case& c : cases) expect_runs(c);
}

TEST(Arguments, TheTimeLimitStopsTheSearchWithStatusFour) {
    const Case cases[] = {
        // The search looks at the clock at its first step.
        {{"--time-limit", "0", "4", "5"}, "", STOPPED, 4},
        {{"--time-limit=60", "4", "5"}, "", FOUR_FIFTHS, 0},
        // Proved to have no representation before any search.
        {{"--time-limit", "0", "6", "1"}, "", NONE, 1},
        // The dialogue takes the limit too.
        {{"--time-limit", "0"}, "4 5\n", PROMPT + STOPPED, 4},
        {{"--time-limit", "60"}, "4 5\n", PROMPT + FOUR_FIFTHS, 0},
    };
    for (const Case& c : cases) expect_runs(c);
}

TEST(CommandLine, AWrongCommandLineGetsOneLineOnStandardErrorAndStatusTwo) {
    const std::vector<std::string> wrong[] = {
        {"--bogus"}, {"--jobs"}, {"--batch", "--jobs", "0"}, {"--time-limit", "soon", "4", "5"},
        {"--json"},  {"4"},      {"4", "5", "6"},            {"4", "five"},
        {"--batch", "4", "5"},
    };
    for (const auto& args : wrong) {
        const ProgramRun r = run(args, "4 5\n");
        EXPECT_EQ(r.status, 2) << joined(args);
        EXPECT_EQ(r.out, "") << joined(args);
        EXPECT_EQ(r.err.rfind("egyptian: ", 0), 0u) << joined(args) << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined(args) << ": " << r.err;
    }
}

TEST(CommandLine, HelpAndVersion) {
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: egyptian", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ProgramRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "egyptian " EGYPTIAN_VERSION "\n");
}

// Runs the program through bash, so that a redirection can be tried.
ProgramRun run_in_shell(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
    RunOptions options;
    options.args = {"-c", script, PROGRAM};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.timeout_seconds = 60;
    return run_program("/bin/bash", input, options);
}

TEST(WriteErrors, AFailedWriteEndsWithStatusFiveAndOneLine) {
    struct Redirect {
        std::string script;
        std::string reason;
    };
    const Redirect redirects[] = {
        {R"("$0" "$@" > /dev/full)", "No space left on device"},
        {R"("$0" "$@" >&-)", "Bad file descriptor"},
    };
    const std::vector<std::string> forms[] = {{}, {"4", "5"}, {"--batch"}, {"--batch", "--jobs", "3"}, {"--help"}, {"--version"}};
    for (const Redirect& redirect : redirects) {
        for (const auto& args : forms) {
            const ProgramRun r = run_in_shell(redirect.script, args, "4 5\n3 7\n");
            EXPECT_EQ(r.status, 5) << redirect.script << " " << joined(args);
            EXPECT_EQ(r.err, "egyptian: cannot write standard output: " + redirect.reason + "\n")
                << redirect.script << " " << joined(args);
        }
    }
}

TEST(WriteErrors, ABatchWhoseReaderGoesAwayIsEndedBySigpipe) {
    // head takes one record and exits; the records after it fill the pipe.
    const ProgramRun r = run_in_shell(R"(yes "4 5" | head -n 100000 | "$0" --batch | head -n 1; echo "${PIPESTATUS[2]}")", {}, "");
    EXPECT_EQ(r.out, "4 5\tfound\t3\t10\t2 5 10\n141\n");
    EXPECT_EQ(r.err, "");
}

// 9/2 needs at least 51 terms (1 + 1/2 + ... + 1/50 < 9/2), and its search
// runs far past the limit given here.
const std::vector<std::string> LONG_SEARCH = {"--time-limit", "1.6", "9", "2"};

ProgramRun run_at_terminal(const std::vector<std::string>& args, const std::string& input, bool stderr_terminal) {
    RunOptions options;
    options.args = args;
    options.timeout_seconds = 60;
    options.stderr_terminal = stderr_terminal;
    return run_program(PROGRAM, input, options);
}

// The indicator as drawn: each redraw starts with '\r'; the last piece
// blanks the line and returns to its start.
void expect_drawn_then_cleared(const std::string& err, const std::string& label) {
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front(), '\r');
    EXPECT_NE(err.find("\regyptian: " + label + ": trying "), std::string::npos) << err;
    EXPECT_NE(err.find(", 1."), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    ASSERT_EQ(err.back(), '\r');
    const std::size_t blanks_start = err.rfind('\r', err.size() - 2) + 1;
    const std::string blanks = err.substr(blanks_start, err.size() - 1 - blanks_start);
    const std::size_t drawn_start = err.rfind('\r', blanks_start - 2) + 1;
    const std::string drawn = err.substr(drawn_start, blanks_start - 1 - drawn_start);
    EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << err;
    EXPECT_GE(blanks.size(), drawn.find_last_not_of(' ') + 1) << err;
}

TEST(Progress, ALongSearchIsShownAtATerminalAndClearedWhenItEnds) {
    const ProgramRun r = run_at_terminal(LONG_SEARCH, "", true);
    ASSERT_EQ(r.out, STOPPED) << "9/2 no longer runs for 1.6 s: pick a fraction whose search stays long";
    EXPECT_EQ(r.status, 4);
    expect_drawn_then_cleared(r.err, "9/2");
}

TEST(Progress, ABatchShowsItsOldestSearchAndKeepsTheOrder) {
    const ProgramRun r = run_at_terminal({"--batch", "--jobs", "2", "--time-limit", "1.6"}, "9 2\n4 5\n", true);
    EXPECT_EQ(r.out, "9 2\tstopped\t0\t0\t\n4 5\tfound\t3\t10\t2 5 10\n");
    EXPECT_EQ(r.status, 0);
    expect_drawn_then_cleared(r.err, "9/2");
}

TEST(Progress, ShowsTheBestSolutionSoFarOnceTheLimitHasOne) {
    // 40/9 takes 52 terms; its first 52-term list comes after 1.0 s on 15
    // cores and 1.6 s on two (3.6 s on two with the sanitizers), and its
    // search runs on for seconds after that (10 s in all on 15 cores), so
    // under a limit of 6 s the line shows a best so far before the search
    // stops.
    const ProgramRun r = run_at_terminal({"--time-limit", "6", "40", "9"}, "", true);
    EXPECT_EQ(r.out, STOPPED);
    EXPECT_NE(r.err.find("\regyptian: 40/9: trying 52 terms, best so far 1/"), std::string::npos)
        << "40/9 no longer has a list within 6 s that it runs on after: pick a fraction whose search stays long\n"
        << r.err;
    expect_drawn_then_cleared(r.err, "40/9");
}

TEST(Progress, NothingIsShownForAShortSearchOrOffATerminal) {
    EXPECT_EQ(run_at_terminal({"4", "5"}, "", true).err, "");
    const ProgramRun piped = run_at_terminal(LONG_SEARCH, "", false);
    EXPECT_EQ(piped.out, STOPPED);
    EXPECT_EQ(piped.err, "");
}

TEST(Interrupt, CtrlCEndsABatchAtOnceWhileItsSearchesRun) {
    for (const bool terminal : {false, true}) {
        RunOptions options;
        options.args = {"--batch", "--jobs", "2"};
        options.keep_input_open = true;
        options.stderr_terminal = terminal;
        // At a terminal, once the progress line is up.
        options.interrupt_after_seconds = terminal ? 1.5 : 0.5;
        options.timeout_seconds = 30;
        const ProgramRun r = run_program(PROGRAM, "9 2\n4 5\n", options);
        EXPECT_FALSE(r.timed_out) << "terminal: " << terminal;
        EXPECT_EQ(r.signal, SIGINT) << "terminal: " << terminal;
        // The line is blanked on the way out.
        if (terminal) expect_drawn_then_cleared(r.err, "9/2");
    }
}

}  // namespace
