#pragma once
// The folder atlas: one self-contained HTML page with what a run will do to
// each file of a folder and every main map drawn by the page's own script.

#include <string>
#include <string_view>
#include <vector>

#include "render/folder_prediction.h"

// At most this many stale hexes of a map are listed by name.
inline constexpr std::size_t kListedStaleHexes = 1000;

std::string buildAtlas(const std::vector<FilePrediction>& files, std::string_view folderName);
