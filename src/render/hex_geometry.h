#pragma once
// Where hexes sit in the picture. Flat sides up and down, vertical columns,
// even columns half a hex lower than the odd ones beside them. Whole-number
// sizes keep every hex centre on a whole coordinate; the hex is 4% taller
// than a regular one, which no one sees.

#include <array>
#include <cstdint>

struct Point {
  double x = 0;
  double y = 0;
};

inline constexpr int kHexHalfWidth = 10;   // centre to the left or right corner
inline constexpr int kHexHalfHeight = 9;   // centre to the flat top or bottom
inline constexpr int kColumnStep = 15;     // between the centres of two columns
inline constexpr int kRowStep = 2 * kHexHalfHeight;
inline constexpr double kEmbankmentWidth = 3;

// Corner k, from the centre, clockwise from the top left: side k runs from
// corner k to corner k+1 and carries the side bit 1 << k (up, up-right,
// down-right, down, down-left, up-left).
inline constexpr std::array<Point, 6> kHexCorners{{
    {-kHexHalfWidth / 2.0, -kHexHalfHeight},
    {kHexHalfWidth / 2.0, -kHexHalfHeight},
    {kHexHalfWidth, 0},
    {kHexHalfWidth / 2.0, kHexHalfHeight},
    {-kHexHalfWidth / 2.0, kHexHalfHeight},
    {-kHexHalfWidth, 0},
}};

// From the top left corner of the grid's bounding box.
inline Point hexCentre(std::int32_t column, std::int32_t row) {
  const int lowered = column % 2 == 0 ? kHexHalfHeight : 0;
  return {static_cast<double>(kHexHalfWidth) + double{kColumnStep} * column,
          static_cast<double>(kHexHalfHeight + lowered) + double{kRowStep} * row};
}

// The grid's bounding box for a map of that many columns and rows.
inline Point gridSize(std::int32_t columns, std::int32_t rows) {
  if (columns <= 0 || rows <= 0) return {0, 0};
  return {double{kColumnStep} * (columns - 1) + 2 * kHexHalfWidth,
          double{kRowStep} * rows + kHexHalfHeight};
}
