#pragma once
// A map's picture as SVG text. The hex, and the strokes of each combination
// of sides, are drawn once and placed with <use>, so a large map stays a few
// dozen bytes a hex.

#include <string>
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

std::string buildSvg(const MapPicture& picture, std::string_view title);
