/*
 * Cuts a command line into arguments in a single pass over its bytes, dropping the quotes as it
 * goes.
 */
#include "platform/command_line.h"

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const auto isSeparator = [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
  };
  while (i < commandLine.size()) {
    while (i < commandLine.size() && isSeparator(commandLine[i])) ++i;
    if (i >= commandLine.size()) break;
    std::string argument;
    bool quoted = false;
    // An unclosed quote runs to the end of the text. For example, a "b c"d gives a and b cd.
    while (i < commandLine.size() && (quoted || !isSeparator(commandLine[i]))) {
      if (commandLine[i] == '"') {
        if (i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
          i += 2;  // "" is dropped and leaves the quoting as it was
          continue;
        }
        quoted = !quoted;
      } else {
        argument += commandLine[i];
      }
      ++i;
    }
    // Added even when empty, so a "" standing alone still counts as an argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace platform
