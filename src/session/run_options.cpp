/*
 * Reads the switches, showing each argument on the console as it was typed.
 */
#include "session/run_options.h"

#include <cstdio>

#include "platform/ascii_case.h"
#include "session/console.h"

RunOptions readSwitches(const std::vector<std::string>& arguments) {
  RunOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%2zu", i + 1);
    writeLine(std::string(number) + ". argument: " + arguments[i]);
    // The comparison uses an upper-case copy of the whole argument: "/l" matches "/L", while "/LB"
    // matches nothing and is just echoed.
    std::string upper = arguments[i];
    for (char& c : upper) c = static_cast<char>(platform::asciiUpper(c));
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
