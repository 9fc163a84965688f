#pragma once
// A map's picture as SVG text. The hex, and the strokes of each combination
// of sides, are drawn once and placed with <use>, so a large map stays a few
// dozen bytes a hex.

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "render/hex_geometry.h"
#include "render/map_picture.h"

// Where the grid's top left corner sits in the picture, and the picture's
// size: wide enough for the grid, the legend and the title.
struct PictureLayout {
  Point gridOrigin;
  Point size;
};
PictureLayout pictureLayout(const MapPicture& picture, std::string_view title);

// What the picture shows, for its title: the map's name, where the
// embankments come from, and whether the map's section and the computed codes differ.
std::string pictureTitle(const MapPicture& picture, std::string_view mapName);

// The picture's own hex is 20 units across; hexSize gives its width in
// pixels on screen (the picture's width and height, not its drawing).
inline constexpr int kNativeHexSize = 20;
std::string buildSvg(const MapPicture& picture, std::string_view title, int hexSize = kNativeHexSize);

// About how many elements the picture holds: viewers refuse, or take
// minutes over, pictures past a million.
std::int64_t svgElementCount(const MapPicture& picture);
inline constexpr std::int64_t kMostSvgElements = 1000000;

// The lines that list the stale hexes under the legend, by column and row.
inline constexpr std::size_t kListedStaleInSvg = 200;
std::vector<std::string> staleListLines(const MapPicture& picture);
