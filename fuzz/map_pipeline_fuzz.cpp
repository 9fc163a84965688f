// The per-map pipeline in memory on any file bytes: lines, classification,
// header, decoding, computation and the rewrite, everything processMapFile
// does short of asking, backing up and saving. Fatal errors are outcomes; a
// processed map holds exactly `height` section rows of `width` codes from
// " " to "_", its other lines as they were, its checksum moved by the codes,
// and processing it again changes nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_list.h"
#include "fuzz_input.h"
#include "maps/embankments.h"
#include "maps/map_file.h"
#include "maps/map_rewrite.h"
#include "session/fatal_error.h"

namespace {

std::uint32_t codeSum(const std::string& row) {
  std::uint32_t sum = 0;
  for (const char c : row) sum += static_cast<unsigned char>(c) - 32u;
  return sum;
}

// The old section's share of the checksum: its rows' first `width` bytes
// that are codes.
std::uint32_t oldSum(const std::string& row, std::int32_t width) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < row.size() && i < static_cast<std::size_t>(width); ++i) {
    const auto c = static_cast<unsigned char>(row[i]);
    if (c >= 32 && c <= 95) sum += c - 32u;
  }
  return sum;
}

bool isSectionRow(const std::string& row, std::int32_t width) {
  if (row.size() != static_cast<std::size_t>(width)) return false;
  for (const char c : row) {
    if (c < ' ' || c > '_') return false;
  }
  return true;
}

// Runs the pipeline; false when it ended in a FatalError.
bool bermify(LineList& map, MapHeader& header, std::int32_t& sectionLine) {
  try {
    if (count(map) == 0 || classifyMap(map) != MapKind::Main) return false;
    header = readMapHeader(get(map, 1));
    sectionLine = find(map, "m");
    writeSection(map, header, sectionLine, computeEmbankments(decodeElevations(map, header), header));
    return true;
  } catch (const FatalError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LineList before = parseLines(std::string_view(reinterpret_cast<const char*>(data), size));
  LineList after = before;
  MapHeader header;
  std::int32_t sectionLine = -1;
  if (!bermify(after, header, sectionLine)) {
    return 0;
  }
  const std::int64_t rows = header.height > 0 ? header.height : 0;

  // Where the section stands: its "m" line, then its rows.
  std::int64_t marker = sectionLine;
  if (sectionLine < 0) {
    marker = find(before, "x");
    if (marker < 0) marker = std::int64_t{count(before)} - 1;
    if (marker < 2) marker = 2;
  }
  const auto at = [](const LineList& list, std::int64_t index) {
    fuzz::require(index >= 0 && index < count(list));
    return std::string(get(list, index));
  };

  // The old lines with the section put in, or over the old rows, and the
  // header line rewritten: nothing else may differ.
  std::vector<std::string> expected = allLines(before);
  std::uint32_t checksum = static_cast<std::uint32_t>(header.checksum);
  std::vector<std::string> section;
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::string row = at(after, marker + 1 + r);
    fuzz::require(isSectionRow(row, header.width));
    checksum += codeSum(row);
    if (sectionLine >= 0) {
      checksum -= oldSum(at(before, marker + 1 + r), header.width);
      expected[static_cast<std::size_t>(marker + 1 + r)] = row;
    }
    section.push_back(row);
  }
  if (sectionLine < 0) {
    section.insert(section.begin(), "m");
    fuzz::require(static_cast<std::size_t>(marker) <= expected.size());
    expected.insert(expected.begin() + marker, section.begin(), section.end());
  }
  expected[1] = std::to_string(header.width) + " " + std::to_string(header.height) + " " +
                std::to_string(static_cast<std::int32_t>(checksum));
  fuzz::require(allLines(after) == expected);

  // A section after the elevation rows leaves them where they were, so a
  // second run over the result must give the same lines.
  if (marker > 2 * std::int64_t{header.height} + 3) {
    LineList again = after;
    MapHeader secondHeader;
    std::int32_t secondSection = -1;
    fuzz::require(bermify(again, secondHeader, secondSection));
    fuzz::require(allLines(again) == allLines(after));
  }
  return 0;
}
