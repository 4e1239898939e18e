#pragma once
// What --help and --version write.

#include <string>
#include <string_view>

namespace egyptian::console {

std::string_view help_text();
// "egyptian " and the project's version, then a line end.
std::string version_text();

}  // namespace egyptian::console
