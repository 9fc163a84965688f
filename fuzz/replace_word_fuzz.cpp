// replaceWord: only word n changes, to the value in decimal; every space and
// every other word stays; a line without word n comes back as it was.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "pdt/pdt_patch.h"

namespace {

// Runs of spaces and runs of other characters, in order.
std::vector<std::string> runs(std::string_view line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size();) {
    const bool space = line[i] == ' ';
    std::size_t j = i;
    while (j < line.size() && (line[j] == ' ') == space) ++j;
    out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input{data, size};
  const int wordNumber = static_cast<int>(input.take<std::int8_t>());
  const auto value = input.take<std::int32_t>();
  const std::string_view line = input.rest();

  std::vector<std::string> expected = runs(line);
  int word = 0;
  for (std::string& run : expected) {
    if (run[0] != ' ' && ++word == wordNumber) run = std::to_string(value);
  }
  std::string joined;
  for (const std::string& run : expected) joined += run;

  fuzz::require(replaceWord(line, wordNumber, value) == joined);
  return 0;
}
