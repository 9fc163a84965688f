#include "platform/command_line.h"

#include <windows.h>

#include "platform/win_error.h"

namespace platform {

// Windows hands over one text; argv would be the C runtime's split, which
// follows other quoting rules and a code page.
std::vector<std::string> commandLineArguments(int, char**) {
  std::vector<std::string> arguments = splitCommandLine(fromWide(GetCommandLineW()));
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

}  // namespace platform
