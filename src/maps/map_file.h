#pragma once
// A map file as the tool sees it, and the sequence that carries one map from
// loading to saving.

#include <cstdint>
#include <string>
#include <string_view>

#include "files/line_list.h"

struct RunState;

enum class MapKind { Main, Submap, Corrupt };

struct MapHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t checksum = 0;
};

// By line 0 exactly: "1" a main map, "0" a submap, anything else corrupt.
// The list must hold at least one line.
MapKind classifyMap(const LineList& map);

// Fields cut at every space (only there); the first three are converted in
// order, and the first that is not an integer fails with its ConversionError.
MapHeader readMapHeader(std::string_view line);

// What the sequence reads of a main map before anything is decided: the
// header from line 1, then where the first "m" line is (-1 when none).
struct MainMapLayout {
  MapHeader header;
  std::int32_t sectionLine = -1;
};
MainMapLayout readMainMapLayout(const LineList& map);

// Load, classify, ask when a section is already there, back up, compute and
// rewrite: every message, log line and result-list entry of one map.
void processMapFile(RunState& run, const std::string& name);
