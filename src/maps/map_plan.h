#pragma once
// What a run does to one map, as functions of the map's lines and the answer
// to the question alone: no I/O and no dialogue. The run carries the plan
// out with both; the atlas and the picture read from the same functions what
// a run would do, so they cannot drift from it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/line_list.h"
#include "maps/embankments.h"
#include "maps/map_file.h"

enum class MapStep {
  SkipEmpty,     // no lines
  IgnoreSubmap,  // line 0 is "0"
  SkipCorrupt,   // line 0 is neither "1" nor "0"
  Process,       // a main map, once the question (if any) says so
};

struct MapPlan {
  MapStep step = MapStep::SkipEmpty;
  MainMapLayout layout;  // for Process

  // A section is there already: the question decides.
  bool asks() const { return step == MapStep::Process && layout.sectionLine >= 0; }
};

// Classifies the map and reads a main map's layout, failing where the run
// fails before it asks: a header field that is not an integer with its
// ConversionError, a missing header line with ListIndexError.
MapPlan planMap(const LineList& map);

// Whether a map with that plan is rewritten, given the answer to the
// question (true for Y and A) when the plan asks.
inline bool isRewritten(const MapPlan& plan, bool answeredYes) {
  return plan.step == MapStep::Process && (!plan.asks() || answeredYes);
}

// The codes the run writes: the elevations decoded and compared, failing as
// decodeElevations does. Then writeSection (map_rewrite.h) puts them in.
EmbankmentGrid computeSection(const LineList& map, const MapHeader& header);

// Where the section whose "m" line is at sectionLine differs from the codes
// a rewrite writes, row by row: the hexes it changes. `codes` holds the
// section's byte at each of them, -1 where its row is short or missing.
struct StaleHexes {
  std::vector<std::size_t> hexes;  // row * width + column
  std::vector<std::int16_t> codes;
};
StaleHexes findStaleHexes(const LineList& map, std::int32_t sectionLine, const EmbankmentGrid& codes);
