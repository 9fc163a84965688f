// The command-line splitter on any text: arguments hold no double quote and
// no separator that stood outside quotes; every other character survives in
// order; and arguments quoted and joined again split back to themselves.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/command_line.h"

namespace {

bool isSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = platform::splitCommandLine(line);

  std::string kept;
  for (const std::string& argument : arguments) {
    fuzz::require(argument.find('"') == std::string::npos);
    kept += argument;
  }
  // The arguments' characters are the line's in order, less quotes and some
  // separators.
  std::size_t next = 0;
  for (const char c : line) {
    if (next < kept.size() && c == kept[next]) {
      ++next;
    } else {
      fuzz::require(c == '"' || isSeparator(c));
    }
  }
  fuzz::require(next == kept.size());

  std::string quoted;
  for (const std::string& argument : arguments) quoted += "\"" + argument + "\" ";
  fuzz::require(platform::splitCommandLine(quoted) == arguments);
  return 0;
}
