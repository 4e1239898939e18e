#pragma once
// The program's exit statuses, one meaning each.

namespace egyptian::console {

// A representation was written; or a batch wrote every record; or --help,
// --version.
inline constexpr int STATUS_FOUND = 0;
// The fraction has no representation within the limits.
inline constexpr int STATUS_NO_SOLUTION = 1;
// The input is not two integers in range, or the command line is wrong.
inline constexpr int STATUS_INVALID = 2;
// 3 is not used: it meant that the search outgrew its exact arithmetic,
// which no longer happens.
// The time limit ended the search before it had an answer.
inline constexpr int STATUS_STOPPED = 4;
// Standard output could not be written, or standard input could not be read.
inline constexpr int STATUS_IO_ERROR = 5;

}  // namespace egyptian::console
