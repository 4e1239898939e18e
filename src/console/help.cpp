/*
 * Supplies the fixed texts for --help and --version and leaves the writing to main, which passes
 * either one to write_text. The option list, the defaults and the exit statuses are typed out here
 * by hand, so a change to the options table or to the statuses has to be repeated in this text.
 */
#include "console/help.hpp"

namespace egyptian::console {

// The view points into a string literal, which lives as long as the program. The raw literal keeps
// its line breaks as typed and ends with one, so nothing needs adding when it is written.
std::string_view help_text() {
    return R"(Usage: egyptian [--time-limit S] [NUMERATOR DENOMINATOR]
       egyptian --batch [--json] [--jobs N] [--time-limit S] < FRACTIONS

Writes a fraction as a sum of distinct unit fractions 1/d1 + ... + 1/dk with
d1 < ... < dk <= 10000000: the fewest terms, then the smallest largest
denominator, then the lexicographically smallest list.

With no arguments it asks for a numerator and a denominator on standard
input; with NUMERATOR DENOMINATOR it answers at once, with no prompt. Either
way it writes the representation, "Length: " and "Max denominator: ", or one
line saying why there is none.

Options:
  --batch         read one fraction a line ("4 5") from standard input until
                  its end; write one record a line, in input order: the
                  input, the outcome (found, no-representation, invalid,
                  stopped), the length, the largest denominator and the
                  denominators, separated by tabs
  --json          with --batch: write each record as a JSON object
  --jobs N        with --batch: solve N fractions at once (default: one per
                  core)
  --time-limit S  give each fraction at most S seconds of search, such as
                  0.5 (default: no limit)
  --help          write this help and exit
  --version       write the version and exit

Exit status:
  0  a representation was found; a batch: every record was written
  1  the fraction has no representation with at most 101 terms
  2  the input is not two integers in range, or the command line is wrong
  4  the time limit ended the search before it had an answer
  5  standard output could not be written or standard input could not be read

More in the manual: man egyptian
)";
}

// Joined at run time, hence an owning string where help_text can return a view.
std::string version_text() { return std::string("egyptian ") + EGYPTIAN_VERSION + "\n"; }

}  // namespace egyptian::console
