#include "maps/embankments.h"

#include <algorithm>
#include <string>

#include "maps/parse_integer.h"
#include "run/fatal_error.h"

namespace {

void checkSize(const MapHeader& header) {
  if (header.width < 0 || (header.height < 0 && header.width > 0)) raiseRangeError();
}

[[noreturn]] void raiseNotADigit(std::string_view row, std::size_t column) {
  // Past the end of a row nothing follows the "$".
  std::string text = "$";
  if (column < row.size()) text += row[column];
  raiseConversionError(text);
}

// The first character that decoding would reject, in row-by-row order, up to
// and including the first row that is too short. Runs before the grid is
// sized, so a header that claims more than the file holds allocates nothing.
void rejectShortRows(const LineList& map, const MapHeader& header, std::int64_t firstRow) {
  const std::size_t width = static_cast<std::size_t>(header.width);
  std::int32_t shortRow = -1;
  for (std::int32_t r = 0; r < header.height && shortRow < 0; ++r) {
    if (get(map, firstRow + r).size() < width) shortRow = r;
  }
  if (shortRow < 0) return;
  for (std::int32_t r = 0; r <= shortRow; ++r) {
    const std::string_view row = get(map, firstRow + r);
    const std::size_t end = std::min(width, row.size());
    for (std::size_t c = 0; c < end; ++c) {
      if (hexDigitValue(static_cast<unsigned char>(row[c])) == kNotAHexDigit) raiseNotADigit(row, c);
    }
    if (row.size() < width) raiseNotADigit(row, row.size());
  }
}

struct Step {
  std::int32_t columnOffset;
  std::int32_t rowOffsetEven;
  std::int32_t rowOffsetOdd;
  int examiningBit;
  int neighbourBit;
};

// Even columns sit half a hex lower than the odd columns beside them.
constexpr Step stepOf(Direction direction) {
  switch (direction) {
    case Direction::UpR: return {1, 0, -1, SideUpRight, SideDownLeft};
    case Direction::DnR: return {1, 1, 0, SideDownRight, SideUpLeft};
    case Direction::Dn: return {0, 1, 1, SideDown, SideUp};
  }
  return {0, 0, 0, 0, 0};
}

}  // namespace

ElevationGrid decodeElevations(const LineList& map, const MapHeader& header) {
  // 64-bit, so that a height near the 32-bit limit gives the position as
  // computed rather than a wrapped one.
  const std::int64_t firstRow = std::int64_t{header.height} + 4;
  if (header.height > 0 && firstRow + header.height > count(map)) {
    raiseListIndexError(std::max<std::int64_t>(firstRow, count(map)));  // the first row not there
  }
  checkSize(header);
  rejectShortRows(map, header, firstRow);

  ElevationGrid grid;
  grid.width = header.width;
  grid.height = header.height;
  if (header.height <= 0) return grid;
  const std::size_t width = static_cast<std::size_t>(header.width);
  grid.rows.reserve(static_cast<std::size_t>(header.height));
  for (std::int32_t r = 0; r < header.height; ++r) {
    const std::string_view line = get(map, firstRow + r);
    std::string& row = grid.rows.emplace_back(line.substr(0, width));
    auto* cell = reinterpret_cast<unsigned char*>(row.data());
    // Digits are below 16, so one test after the row finds any that was not.
    unsigned char seen = 0;
    for (std::size_t c = 0; c < width; ++c) {
      cell[c] = hexDigitValue(cell[c]);
      seen |= cell[c];
    }
    if (seen >= 16) {
      for (std::size_t c = 0; c < width; ++c) {
        if (cell[c] == kNotAHexDigit) raiseNotADigit(line, c);
      }
    }
  }
  return grid;
}

// Each hex's code from its own six neighbours: the same codes as comparing
// each pair once (only the lower hex of a pair is ever marked), but without
// branches, so that a large map costs little more than reading it.
//
// Every hex in column c sees the hexes of columns c-1 and c+1 as one upper and
// one lower neighbour each. For an even c those are in its own row and the row
// below, for an odd c in the row above and its own row. Seen from column j,
// upper[j] and lower[j] hold exactly those values, padded by a zero at both
// ends: no elevation is below 0, so a missing neighbour is never higher.
EmbankmentGrid computeEmbankments(ElevationGrid elevations, const MapHeader& header) {
  checkSize(header);
  EmbankmentGrid codes;
  codes.width = header.width;
  codes.height = header.height;
  // Rows without hexes are still rows of the section.
  elevations.rows.resize(static_cast<std::size_t>(std::max(header.height, 0)));
  // Without rows the width is only a claim: nothing may be sized from it.
  const std::size_t width = header.height > 0 ? static_cast<std::size_t>(header.width) : 0;
  std::vector<unsigned char> above(width, 0), upper(width + 2, 0), lower(width + 2, 0);
  const std::vector<unsigned char> none(width, 0);
  for (std::int32_t r = 0; r < header.height && width > 0; ++r) {
    auto* here = reinterpret_cast<unsigned char*>(elevations.rows[static_cast<std::size_t>(r)].data());
    const unsigned char* below =
        r + 1 < header.height ? reinterpret_cast<const unsigned char*>(elevations.rows[static_cast<std::size_t>(r) + 1].data())
                              : none.data();
    // Even columns take the row above and their own, odd ones their own and
    // the row below: one blend with alternating masks, cheap to vectorize.
    for (std::size_t j = 0; j < width; ++j) {
      const auto odd = static_cast<unsigned char>(0u - (j & 1u));
      upper[j + 1] = static_cast<unsigned char>((here[j] & odd) | (above[j] & ~odd));
      lower[j + 1] = static_cast<unsigned char>((below[j] & odd) | (here[j] & ~odd));
    }
    // Each code replaces its own elevation, which the next row still needs
    // as the row above.
    for (std::size_t c = 0; c < width; ++c) {
      const unsigned char e = here[c];
      // Columns c-1 and c+1 are [c] and [c+2] of the padded rows.
      const auto code = static_cast<unsigned char>(
          kNoEmbankment + (above[c] > e) * SideUp + (upper[c + 2] > e) * SideUpRight +
          (lower[c + 2] > e) * SideDownRight + (below[c] > e) * SideDown + (lower[c] > e) * SideDownLeft +
          (upper[c] > e) * SideUpLeft);
      above[c] = e;
      here[c] = code;
    }
  }
  codes.rows = std::move(elevations.rows);
  return codes;
}

void compareWithNeighbour(const ElevationGrid& elevations, EmbankmentGrid& codes, std::int32_t column,
                          std::int32_t row, Direction direction, bool oddColumn) {
  const Step step = stepOf(direction);
  const std::int32_t nc = column + step.columnOffset;
  const std::int32_t nr = row + (oddColumn ? step.rowOffsetOdd : step.rowOffsetEven);
  if (nc < 0 || nc >= elevations.width || nr < 0 || nr >= elevations.height) return;
  const int here = elevations.at(column, row);
  const int there = elevations.at(nc, nr);
  if (there > here) {
    codes.add(column, row, step.examiningBit);
  } else if (there < here) {
    codes.add(nc, nr, step.neighbourBit);
  }
}
