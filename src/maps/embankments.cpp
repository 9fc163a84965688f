#include "maps/embankments.h"

#include <algorithm>
#include <string>

#include "maps/parse_integer.h"
#include "run/fatal_error.h"

namespace {

void checkSize(const MapHeader& header) {
  if (header.width < 0 || (header.height < 0 && header.width > 0)) raiseRangeError();
}

std::size_t cellCount(const MapHeader& header) {
  if (header.width <= 0 || header.height <= 0) return 0;
  return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
}

[[noreturn]] void raiseNotADigit(const std::string& row, std::size_t column) {
  // Past the end of a row nothing follows the "$".
  raiseConversionError(column < row.size() ? "$" + row.substr(column, 1) : std::string("$"));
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
    const std::string& row = get(map, firstRow + r);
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
  grid.cells.resize(cellCount(header));
  const std::size_t width = static_cast<std::size_t>(std::max(header.width, 0));
  for (std::int32_t r = 0; r < header.height; ++r) {
    const std::string& row = get(map, firstRow + r);
    const auto* in = reinterpret_cast<const unsigned char*>(row.data());
    std::uint8_t* out = grid.cells.data() + static_cast<std::size_t>(r) * width;
    for (std::size_t c = 0; c < width; ++c) {
      const std::uint8_t value = hexDigitValue(in[c]);
      if (value == kNotAHexDigit) raiseNotADigit(row, c);
      out[c] = value;
    }
  }
  return grid;
}

EmbankmentGrid computeEmbankments(const ElevationGrid& elevations, const MapHeader& header) {
  checkSize(header);
  EmbankmentGrid codes;
  codes.width = header.width;
  codes.height = header.height;
  codes.cells.assign(cellCount(header), static_cast<std::uint8_t>(kNoEmbankment));
  for (std::int32_t r = 0; r < header.height; ++r) {
    for (std::int32_t c = 0; c < header.width; ++c) {
      const bool odd = c % 2 != 0;
      if (c < header.width - 1) {
        compareWithNeighbour(elevations, codes, c, r, Direction::UpR, odd);
        compareWithNeighbour(elevations, codes, c, r, Direction::DnR, odd);
      }
      compareWithNeighbour(elevations, codes, c, r, Direction::Dn, odd);
    }
  }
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
    codes.at(column, row) = static_cast<std::uint8_t>(codes.at(column, row) + step.examiningBit);
  } else if (there < here) {
    codes.at(nc, nr) = static_cast<std::uint8_t>(codes.at(nc, nr) + step.neighbourBit);
  }
}
