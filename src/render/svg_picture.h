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

// Where the grid's top left corner sits in the picture, how much it is
// scaled there, and the picture's size: wide enough for the grid, the legend
// and the title, which keep their own size whatever the grid's.
struct PictureLayout {
  Point gridOrigin;
  double gridScale = 1;
  Point size;
};
PictureLayout pictureLayout(const MapPicture& picture, std::string_view title, double gridScale = 1);

// What the picture shows, for its title: the map's name, where the
// embankments come from, and whether the map's section and the computed codes differ.
std::string pictureTitle(const MapPicture& picture, std::string_view mapName);

// The picture's own hex is 20 units across; hexSize gives its width in
// pixels on screen: the grid is scaled, the title and the legend are not.
inline constexpr int kNativeHexSize = 20;
std::string buildSvg(const MapPicture& picture, std::string_view title, int hexSize = kNativeHexSize);

// What buildSvg writes, counted exactly: the elements below the root, and
// the <use> references among them (each hex one, each hex with embankments
// or an outline one more; the shapes they refer to hold none).
struct SvgSize {
  std::int64_t elements = 0;
  std::int64_t references = 0;
};
SvgSize svgSize(const MapPicture& picture);

// Where librsvg, and so rsvg-convert and the viewers built on it, stops
// loading a picture: more than a million elements below the root, or more
// than half a million references followed. Half a million is some 700 by 700
// hexes without embankments, 500 by 500 with embankments in every hex.
inline constexpr std::int64_t kMostSvgElements = 1000000;
inline constexpr std::int64_t kMostSvgReferences = 500000;

// The lines that list the stale hexes under the legend, by column and row.
inline constexpr std::size_t kListedStaleInSvg = 200;
std::vector<std::string> staleListLines(const MapPicture& picture);
