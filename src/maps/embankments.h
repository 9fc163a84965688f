#pragma once
// Which sides of each hex face a higher neighbour, from the map's elevations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/line_list.h"
#include "maps/map_file.h"

inline constexpr int SideUp = 1;
inline constexpr int SideUpRight = 2;
inline constexpr int SideDownRight = 4;
inline constexpr int SideDown = 8;
inline constexpr int SideDownLeft = 16;
inline constexpr int SideUpLeft = 32;

// The code of a hex with no higher neighbour; a hex's code is this plus the
// bits of its sides that face higher hexes, so it is a printable character.
inline constexpr int kNoEmbankment = 32;

// Both grids are laid out as the section their codes become: row r starts
// at r * (width + 2) and is followed by CR LF, byte c of it is hex (c, r).
// So the codes take the elevations' place, and the rows go into the map as
// they are.
inline std::size_t gridStride(std::int32_t width) { return static_cast<std::size_t>(width) + 2; }
inline std::size_t cellIndex(std::int32_t width, std::int32_t column, std::int32_t row) {
  return static_cast<std::size_t>(row) * gridStride(width) + static_cast<std::size_t>(column);
}

// A byte per hex: elevations 0 to 15 as decoded, or codes 32 to 95, row r
// the text of section row r and character c the code of hex (c, r).
struct HexGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string cells;  // empty without rows

  int at(std::int32_t column, std::int32_t row) const {
    return static_cast<unsigned char>(cells[cellIndex(width, column, row)]);
  }
  std::string_view row(std::int32_t r) const {
    return std::string_view(cells).substr(cellIndex(width, 0, r), static_cast<std::size_t>(width));
  }
  void add(std::int32_t column, std::int32_t row, int bit) {
    char& code = cells[cellIndex(width, column, row)];
    code = static_cast<char>(code + bit);
  }
};
using ElevationGrid = HexGrid;
using EmbankmentGrid = HexGrid;

// Elevation rows are lines height+4 to 2*height+3, one hexadecimal digit per
// column. Missing lines fail with ListIndexError, a negative size with
// RangeError, a character that is no digit (or a row too short) with the
// ConversionError of "$" and that character (or "$" alone).
ElevationGrid decodeElevations(const LineList& map, const MapHeader& header);

// Takes the elevations over, decoded for the same header: each row of codes
// is written where its row of elevations stood.
EmbankmentGrid computeEmbankments(ElevationGrid elevations, const MapHeader& header);
