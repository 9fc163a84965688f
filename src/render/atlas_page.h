#pragma once
// The folder atlas: one self-contained HTML page with what a run will do to
// each file of a folder and every main map drawn by the page's own script.

#include <string>
#include <string_view>
#include <vector>

#include "render/folder_prediction.h"

// At most this many stale hexes of a map are listed by name.
inline constexpr std::size_t kListedStaleHexes = 1000;

// The whole page, from files whose pictures are all there.
std::string buildAtlas(const std::vector<FilePrediction>& files, std::string_view folderName);

// The same page in pieces, so that each map's drawing can be put into the
// page and let go before the next map is read: the head (title, table and
// legend) once every file is predicted, each drawn map's section, numbered
// from 1 in the files' order, and the tail.
std::string atlasHead(const std::vector<FilePrediction>& files, std::string_view folderName);
std::string atlasMapSection(const FilePrediction& file, int number);
std::string atlasTail();
