// The options parser: what each command line sets, what it rejects, and that
// every option in its table is documented; and the cores that the defaults
// count on.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/help.hpp"
#include "console/options.hpp"
#include "console/solve.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

using egyptian::console::Options;
using egyptian::console::parse_options;
using egyptian::console::ParsedOptions;

// Taking a vector by value lets each test write its arguments as a braced list; the views in it
// point at string literals, so they outlive the call.
ParsedOptions parse(std::vector<std::string_view> args) { return parse_options(args); }

TEST(Options, NoArgumentsIsTheDialogue) {
    const ParsedOptions parsed = parse({});
    EXPECT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.options.batch);
    EXPECT_FALSE(parsed.options.fraction.has_value());
    EXPECT_FALSE(parsed.options.time_limit.has_value());
}

TEST(Options, ReadsTheFractionFromTwoArguments) {
    struct Case {
        std::vector<std::string_view> args;
        long long a, b;
    };
    // A leading plus is accepted, and a leading zero does not mean octal: "010" reads as 10, not
    // 8. After "--" both negative numbers are operands, the two ends of the signed 64-bit range
    // still fit, and an option with its value may stand before or between the two numbers.
    const Case cases[] = {
        {{"4", "5"}, 4, 5},
        {{"+4", "010"}, 4, 10},
        // A minus sign and a digit make a number, not an option.
        {{"-3", "4"}, -3, 4},
        {{"--", "-3", "-4"}, -3, -4},
        {{"-9223372036854775808", "9223372036854775807"}, INT64_MIN, INT64_MAX},
        {{"--time-limit", "2", "4", "5"}, 4, 5},
        {{"4", "--time-limit=2", "5"}, 4, 5},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parse(c.args);
        ASSERT_EQ(parsed.error, "") << c.args[0];
        // The lines below dereference the optional, so a missing fraction has to end the test
        // here.
        ASSERT_TRUE(parsed.options.fraction.has_value()) << c.args[0];
        EXPECT_EQ(parsed.options.fraction->first, c.a);
        EXPECT_EQ(parsed.options.fraction->second, c.b);
    }
}

TEST(Options, SetsTheBatchSettingsInEitherSpelling) {
    // The second list reverses the order as well as the spelling. There --jobs and --json come
    // before the --batch they depend on, so the parser may judge that dependency only once it has
    // read the whole line.
    for (const auto& args : {std::vector<std::string_view>{"--batch", "--json", "--jobs", "3", "--time-limit", "0.25"},
                             std::vector<std::string_view>{"--time-limit=0.25", "--jobs=3", "--json", "--batch"}}) {
        const ParsedOptions parsed = parse(args);
        ASSERT_EQ(parsed.error, "");
        const Options& o = parsed.options;
        EXPECT_TRUE(o.batch);
        EXPECT_TRUE(o.json);
        EXPECT_EQ(o.jobs, 3);
        ASSERT_TRUE(o.time_limit.has_value());
        EXPECT_DOUBLE_EQ(*o.time_limit, 0.25);
    }
    EXPECT_EQ(parse({"--batch"}).options.jobs, 0) << "0 stands for one job per core";
    // A limit of 0 is kept as a value, distinct from the empty optional that stands for no limit.
    EXPECT_DOUBLE_EQ(*parse({"--time-limit", "0", "1", "2"}).options.time_limit, 0.0);
    EXPECT_DOUBLE_EQ(*parse({"--time-limit", ".5", "1", "2"}).options.time_limit, 0.5);
}

TEST(Options, HelpAndVersionNeedNothingElse) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    // On its own --json is rejected for want of --batch; with --help beside it, that rule is
    // waived.
    EXPECT_EQ(parse({"--json", "--help"}).error, "");
}

// Each wrong command line gets one line that names what is wrong.
TEST(Options, NamesWhatIsWrong) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    // A value is taken before it is judged: "-1" after --time-limit is a bad number of seconds,
    // not an unknown option, and in "--jobs 2 4 5" the 2 is the job count. An explicit 0 for
    // --jobs is an error even though 0 is the default. A lone "-" counts as an operand, and
    // 9223372036854775808 is one past INT64_MAX, so it is out of range rather than not an integer.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (egyptian --help lists the options)"},
        {{"-j"}, "unknown option '-j' (egyptian --help lists the options)"},
        {{"--batch=yes"}, "--batch takes no value"},
        {{"--batch", "--jobs"}, "--jobs needs a value"},
        {{"--batch", "--jobs", "0"}, "--jobs needs a whole number from 1 to 1024, not '0'"},
        {{"--batch", "--jobs=1025"}, "--jobs needs a whole number from 1 to 1024, not '1025'"},
        {{"--batch", "--jobs", "2x"}, "--jobs needs a whole number from 1 to 1024, not '2x'"},
        {{"--time-limit", "-1", "4", "5"}, "--time-limit needs a number of seconds such as 0.5 or 30, not '-1'"},
        {{"--time-limit", "1e3", "4", "5"}, "--time-limit needs a number of seconds such as 0.5 or 30, not '1e3'"},
        {{"--time-limit", "inf", "4", "5"}, "--time-limit needs a number of seconds such as 0.5 or 30, not 'inf'"},
        {{"--time-limit="}, "--time-limit needs a number of seconds such as 0.5 or 30, not ''"},
        {{"--json"}, "--json needs --batch"},
        {{"--jobs", "2", "4", "5"}, "--jobs needs --batch"},
        {{"--batch", "4", "5"}, "--batch reads its fractions from standard input, not from arguments such as '4'"},
        {{"4"}, "expected two numbers, a numerator and a denominator, but got 1"},
        {{"4", "5", "6"}, "expected two numbers, a numerator and a denominator, but got 3"},
        {{"four", "5"}, "numerator 'four' is not an integer"},
        {{"4", "5abc"}, "denominator '5abc' is not an integer"},
        {{"4", ""}, "denominator '' is not an integer"},
        {{"4", "-"}, "denominator '-' is not an integer"},
        {{"9223372036854775808", "1"}, "numerator '9223372036854775808' is out of range (signed 64-bit integers)"},
    };
    // The whole message must match, not a part of it; args[0] exists because no case has an empty
    // command line.
    for (const Case& c : cases) EXPECT_EQ(parse(c.args).error, c.error) << c.args[0];
}

// A file that cannot be opened gives an empty string and no error, so callers must check for that
// themselves.
std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The manual writes a dash as "\-".
std::string as_in_manual(std::string_view option) {
    std::string escaped;
    // Both branches build a std::string so that the conditional has one type; "--jobs" comes out
    // as "\-\-jobs".
    for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
}

TEST(Options, EveryOptionIsInTheHelpTheManualAndTheReadme) {
    const std::string help(egyptian::console::help_text());
    // SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
    const std::string manual = file_text(SOURCE_DIR "/doc/egyptian.1.in");
    const std::string readme = file_text(SOURCE_DIR "/README.md");
    // An unreadable file stops the test here, instead of reporting each option as undocumented.
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    for (const std::string_view name : egyptian::console::option_names()) {
        const std::string option(name);
        // The two spaces before and the one after tie the match to a whole name set off in a
        // column, so a longer option that starts the same way does not count.
        EXPECT_NE(help.find("  " + option + " "), std::string::npos) << name;
        // An entry of its own under OPTIONS, with or without a value.
        const std::string escaped = as_in_manual(name);
        // An option without a value ends its .B line, while one with a value has a .BI line where
        // a space and the value's name follow.
        const bool entry = manual.find(".TP\n.B " + escaped + "\n") != std::string::npos ||
                           manual.find(".TP\n.BI " + escaped + " ") != std::string::npos;
        EXPECT_TRUE(entry) << name;
        // Only the opening backtick is matched, as a value may follow the name inside the quotes.
        EXPECT_NE(readme.find("`" + option), std::string::npos) << name;
    }
}

#if defined(__linux__)
// A process confined to some cores (taskset, a container's cpuset) counts
// those, not every core of the machine: on 2 of 15 cores, 15 walkers took
// 33/8 twice as long as 2 do.
TEST(Cores, CountsThoseTheAffinityAllows) {
    // The present mask is kept so that it can be restored; pid 0 means the calling thread.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // Core 0 may itself be outside the mask, so the test looks for the first core it may use. The
    // loop ends because a running thread has at least one.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Both counts are taken while confined to one core but checked only after the old mask is
    // back, so a failed check cannot leave later tests on a single core.
    const int cores = egyptian::console::usable_cores();
    const int walkers = egyptian::console::walkers_per_core(1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(cores, 1);
    // The expected value is read from a default SearchControl, so the test holds whatever that
    // default is.
    EXPECT_EQ(walkers, egyptian::SearchControl{}.walkers);
}
#endif

}  // namespace
