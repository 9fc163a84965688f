// A line list's load and save in memory: whatever the bytes, the saved form
// reloads to the same lines in the same form, and saving that again gives the
// same bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "files/line_list.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LineList loaded = parseLines(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& line : allLines(loaded)) {
    fuzz::require(line.find_first_of("\r\n") == std::string::npos);
  }

  const std::string saved = formatLines(loaded);
  const LineList reloaded = parseLines(saved);
  fuzz::require(allLines(reloaded) == allLines(loaded));
  fuzz::require(reloaded.encoding == loaded.encoding);
  fuzz::require(reloaded.hasByteOrderMark == loaded.hasByteOrderMark);
  fuzz::require(formatLines(reloaded) == saved);

  // Plain bytes and UTF-8 keep every byte but the line ends.
  if (loaded.encoding == TextEncoding::PlainBytes || loaded.encoding == TextEncoding::Utf8) {
    std::string kept, original(reinterpret_cast<const char*>(data), size);
    for (const char c : original) {
      if (c != '\r' && c != '\n') kept += c;
    }
    std::string savedKept;
    for (const char c : saved) {
      if (c != '\r' && c != '\n') savedKept += c;
    }
    fuzz::require(kept == savedKept);
  }
  return 0;
}
