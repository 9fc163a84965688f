#include "maps/embankments.h"

#include <algorithm>
#include <string>
#include <vector>

#include "maps/parse_integer.h"
#include "session/fatal_error.h"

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
  if (header.height <= 0) return;
  const std::size_t width = static_cast<std::size_t>(header.width);
  std::int32_t shortRow = -1;
  LineReader rows = readerAt(map, firstRow);
  for (std::int32_t r = 0; r < header.height && shortRow < 0; ++r) {
    if (readNext(map, rows).size() < width) shortRow = r;
  }
  if (shortRow < 0) return;
  rows = readerAt(map, firstRow);
  for (std::int32_t r = 0; r <= shortRow; ++r) {
    const std::string_view row = readNext(map, rows);
    const std::size_t end = std::min(width, row.size());
    for (std::size_t c = 0; c < end; ++c) {
      if (hexDigitValue(static_cast<unsigned char>(row[c])) == kNotAHexDigit) raiseNotADigit(row, c);
    }
    if (row.size() < width) raiseNotADigit(row, row.size());
  }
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
  const std::size_t stride = gridStride(header.width);
  grid.cells.reserve(stride * static_cast<std::size_t>(header.height));
  // Each row is followed by two digits for now, so that the whole grid is
  // decoded in one pass and one test after it finds any byte that was not a
  // digit (digits decode below 16); then they become the line end.
  LineReader rows = readerAt(map, firstRow);
  for (std::int32_t r = 0; r < header.height; ++r) {
    grid.cells.append(readNext(map, rows).data(), width);
    grid.cells += "00";
  }
  auto* cell = reinterpret_cast<unsigned char*>(grid.cells.data());
  const std::size_t cells = grid.cells.size();  // read once: the stores below could alias it
  unsigned char seen = 0;
  for (std::size_t i = 0; i < cells; ++i) {
    cell[i] = hexDigitValue(cell[i]);
    seen |= cell[i];
  }
  if (seen >= 16) {
    rows = readerAt(map, firstRow);
    for (std::int32_t r = 0; r < header.height; ++r) {
      const std::string_view line = readNext(map, rows);
      for (std::size_t c = 0; c < width; ++c) {
        if (hexDigitValue(static_cast<unsigned char>(line[c])) == kNotAHexDigit) raiseNotADigit(line, c);
      }
    }
  }
  for (std::size_t end = width; end < cells; end += stride) {
    cell[end] = '\r';
    cell[end + 1] = '\n';
  }
  return grid;
}

// Each hex's code from its own six neighbours: the same codes as comparing
// each pair once (only the lower hex of a pair is ever marked), but without
// branches, so that a large map costs little more than reading it.
//
// Every hex in column c sees the hexes of columns c-1 and c+1 as one upper and
// one lower neighbour each. For an even c those are in its own row and the row
// below, for an odd c in the row above and its own row: one blend with masks
// that alternate from column to column. The row above, the row itself and the
// row below are copied into working rows padded with zeros on both sides: no
// elevation is below 0, so a missing neighbour is never higher.
//
// The rows are worked in whole blocks of kLanes columns, so that the loop runs
// in vector steps with no odd columns left over at the end of a row, which on
// narrow maps took most of the time.
EmbankmentGrid computeEmbankments(ElevationGrid elevations, const MapHeader& header) {
  checkSize(header);
  EmbankmentGrid codes;
  codes.width = header.width;
  codes.height = header.height;
  // Without rows the width is only a claim: nothing may be sized from it.
  const std::size_t width = header.height > 0 ? static_cast<std::size_t>(header.width) : 0;
  if (width > 0) {
    constexpr std::size_t kLanes = 32;
    const std::size_t blocks = (width + kLanes - 1) / kLanes;
    // Each working row is followed by a block of zeros, and the first comes
    // after one, so that [-1] and [blocks * kLanes] are zeros too.
    const std::size_t span = (blocks + 1) * kLanes;
    std::vector<unsigned char> work(4 * span + kLanes, 0);
    unsigned char* above = work.data() + kLanes;
    unsigned char* here = above + span;
    unsigned char* below = here + span;
    unsigned char* const code = below + span;
    const std::size_t stride = gridStride(header.width);
    auto* row = reinterpret_cast<unsigned char*>(elevations.cells.data());
    std::copy_n(row, width, here);
    for (std::int32_t r = 0; r < header.height; ++r, row += stride) {
      if (r + 1 < header.height) {
        std::copy_n(row + stride, width, below);
      } else {
        std::fill_n(below, width, 0);
      }
      // Column c - 1 is [c] of these, so that no index goes below 0.
      const unsigned char* const aboveLeft = above - 1;
      const unsigned char* const hereLeft = here - 1;
      const unsigned char* const belowLeft = below - 1;
      for (std::size_t c0 = 0; c0 < blocks * kLanes; c0 += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) {
          const std::size_t c = c0 + k;
          const unsigned char e = here[c];
          const auto odd = static_cast<unsigned char>(0u - (k & 1u));
          const auto blend = [odd](unsigned char ifOdd, unsigned char ifEven) {
            return static_cast<unsigned char>((ifOdd & odd) | (ifEven & ~odd));
          };
          // Selects of byte constants keep every lane a byte wide.
          const auto side = [e](unsigned char neighbour, int bit) {
            return static_cast<unsigned char>(neighbour > e ? bit : 0);
          };
          const unsigned char upperLeft = blend(aboveLeft[c], hereLeft[c]);
          const unsigned char upperRight = blend(above[c + 1], here[c + 1]);
          const unsigned char lowerLeft = blend(hereLeft[c], belowLeft[c]);
          const unsigned char lowerRight = blend(here[c + 1], below[c + 1]);
          code[c] = static_cast<unsigned char>(kNoEmbankment + (side(above[c], SideUp) | side(upperRight, SideUpRight) |
                                                                side(lowerRight, SideDownRight) | side(below[c], SideDown) |
                                                                side(lowerLeft, SideDownLeft) | side(upperLeft, SideUpLeft)));
        }
      }
      // The codes take the place of the row's elevations, which live on in
      // the working rows as the next row's row above.
      std::copy_n(code, width, row);
      unsigned char* const oldAbove = above;
      above = here;
      here = below;
      below = oldAbove;
    }
  }
  codes.cells = std::move(elevations.cells);
  return codes;
}
