/*
 * Turns the command line into option flags, echoing each argument with its number as it goes.
 */
#include "run/run_options.h"

#include <cstdio>

#include "run/console.h"

// Changes a to z alone, so 'v' becomes 'V' while digits, '/' and the bytes of UTF-8 characters
// stay as they are.
static std::string asciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

RunOptions readSwitches(const std::vector<std::string>& arguments) {
  RunOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%2zu", i + 1);
    writeLine(std::string(number) + ". argument: " + arguments[i]);
    const std::string upper = asciiUpper(arguments[i]);
    if (upper == "/V") {
      options.verbose = true;
    } else if (upper == "/L") {
      options.report = true;
    } else if (upper == "/B") {
      options.backup = true;
    }
  }
  return options;
}
