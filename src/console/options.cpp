// The options parser. To add an option:
//   1. add the field it sets to Options (options.hpp);
//   2. add a row to OPTIONS below: its name, whether it takes a value, and
//      how it sets the field (returning an error text for a bad value);
//   3. use the field in main.cpp (or the runner main.cpp hands it to);
//   4. describe it in help.cpp, doc/egyptian.1.in and the README.
// An option's value follows it as the next argument or after '='
// (--jobs 4, --jobs=4). "--" ends the options; an argument that starts with
// '-' and a digit is a number, not an option.

#include "console/options.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "console/integer.hpp"

namespace egyptian::console {
namespace {

// The most threads a batch may ask for.
constexpr int MAX_JOBS = 1024;

std::string quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted += text;
    return quoted + '\'';
}

std::string set_jobs(Options& options, std::string_view value) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (error != std::errc{} || end != value.data() + value.size() || jobs < 1 || jobs > MAX_JOBS)
        return "--jobs needs a whole number from 1 to " + std::to_string(MAX_JOBS) + ", not " + quoted(value);
    options.jobs = jobs;
    return "";
}

std::string set_time_limit(Options& options, std::string_view value) {
    double seconds = -1;
    // Only plain decimals: no sign, no exponent, no "inf" or "nan".
    const bool plain = !value.empty() && value.find_first_not_of("0123456789.") == std::string_view::npos;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds, std::chars_format::fixed);
    if (!plain || error != std::errc{} || end != value.data() + value.size() || !std::isfinite(seconds))
        return "--time-limit needs a number of seconds such as 0.5 or 30, not " + quoted(value);
    options.time_limit = seconds;
    return "";
}

struct OptionRule {
    std::string_view name;
    bool takes_value;
    // Sets the option from its value (empty for an option without one);
    // returns what is wrong with the value, or nothing.
    std::string (*set)(Options& options, std::string_view value);
};

const OptionRule OPTIONS[] = {
    {"--batch", false, [](Options& o, std::string_view) { o.batch = true; return std::string(); }},
    {"--json", false, [](Options& o, std::string_view) { o.json = true; return std::string(); }},
    {"--jobs", true, set_jobs},
    {"--time-limit", true, set_time_limit},
    {"--help", false, [](Options& o, std::string_view) { o.help = true; return std::string(); }},
    {"--version", false, [](Options& o, std::string_view) { o.version = true; return std::string(); }},
};

const OptionRule* find_option(std::string_view name) {
    for (const OptionRule& option : OPTIONS)
        if (option.name == name) return &option;
    return nullptr;
}

bool looks_like_option(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-' && !is_digit(arg[1]); }

// The numerator or denominator given as an argument.
std::string read_operand(std::string_view arg, std::string_view role, ll& value) {
    switch (parse_integer(arg, value)) {
        case ReadError::none:
            return "";
        case ReadError::out_of_range:
            return std::string(role) + " " + quoted(arg) + " is out of range (signed 64-bit integers)";
        case ReadError::not_a_number:
            break;
    }
    return std::string(role) + " " + quoted(arg) + " is not an integer";
}

// What no single option can see: the operands and how the options combine.
std::string check_combination(Options& options, const std::vector<std::string_view>& operands) {
    if (options.help || options.version) return "";
    if (options.batch && !operands.empty())
        return "--batch reads its fractions from standard input, not from arguments such as " + quoted(operands[0]);
    if (!options.batch && options.json) return "--json needs --batch";
    if (!options.batch && options.jobs != 0) return "--jobs needs --batch";
    if (operands.empty()) return "";
    if (operands.size() != 2)
        return "expected two numbers, a numerator and a denominator, but got " + std::to_string(operands.size());
    ll a = 0, b = 0;
    if (std::string error = read_operand(operands[0], "numerator", a); !error.empty()) return error;
    if (std::string error = read_operand(operands[1], "denominator", b); !error.empty()) return error;
    options.fraction = std::pair{a, b};
    return "";
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string_view>& args) {
    ParsedOptions parsed;
    std::vector<std::string_view> operands;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_ended || !looks_like_option(arg)) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionRule* option = find_option(name);
        if (option == nullptr) {
            parsed.error = "unknown option " + quoted(name) + " (egyptian --help lists the options)";
            return parsed;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            if (!option->takes_value) {
                parsed.error = std::string(name) + " takes no value";
                return parsed;
            }
            value = arg.substr(equals + 1);
        } else if (option->takes_value) {
            if (i + 1 == args.size()) {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        parsed.error = option->set(parsed.options, value);
        if (!parsed.error.empty()) return parsed;
    }
    parsed.error = check_combination(parsed.options, operands);
    return parsed;
}

std::vector<std::string_view> option_names() {
    std::vector<std::string_view> names;
    for (const OptionRule& option : OPTIONS) names.push_back(option.name);
    return names;
}

}  // namespace egyptian::console
