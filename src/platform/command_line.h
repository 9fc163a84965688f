#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's arguments as UTF-8, without the program name.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Splits a whole command line (program name first) the way a one-text command
// line is split: runs of codes 1 to 32 outside double quotes separate, a double
// quote toggles quoting and is dropped, two adjacent double quotes are dropped
// without changing the quoting.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace platform
