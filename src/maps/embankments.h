#pragma once
// Which sides of each hex face a higher neighbour, from the map's elevations.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Cells row by row, column within row. Values stay within 0 to 95, so a byte
// per cell keeps a large map's grids small. The tag keeps the two grids
// apart in signatures.
template <typename Tag>
struct HexGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> cells;

  std::size_t indexOf(std::int32_t column, std::int32_t row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
  }
  std::uint8_t& at(std::int32_t column, std::int32_t row) { return cells[indexOf(column, row)]; }
  std::uint8_t at(std::int32_t column, std::int32_t row) const { return cells[indexOf(column, row)]; }
};

using ElevationGrid = HexGrid<struct ElevationTag>;    // 0 to 15
using EmbankmentGrid = HexGrid<struct EmbankmentTag>;  // 32 to 95

// The three directions in which each adjacent pair is examined once, from the
// hex on its left or upper side.
enum class Direction { UpR, DnR, Dn };

// Elevation rows are lines height+4 to 2*height+3, one hexadecimal digit per
// column. Missing lines fail with ListIndexError, a negative size with
// RangeError, a character that is no digit (or a row too short) with the
// ConversionError of "$" and that character (or "$" alone).
ElevationGrid decodeElevations(const LineList& map, const MapHeader& header);

EmbankmentGrid computeEmbankments(const ElevationGrid& elevations, const MapHeader& header);

// Compares hex (column, row) with its neighbour in direction and marks the
// lower of the two with the bit of its side that faces the other.
void compareWithNeighbour(const ElevationGrid& elevations, EmbankmentGrid& codes, std::int32_t column,
                          std::int32_t row, Direction direction, bool oddColumn);
