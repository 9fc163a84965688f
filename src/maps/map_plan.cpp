/*
 * Derives what a run would do to a map from its lines, without changing them. planMap supplies the
 * header and the section line; computeSection turns that header and the elevation rows into codes,
 * and findStaleHexes compares such codes with the section already there.
 */
#include "maps/map_plan.h"

#include <algorithm>
#include <string_view>

MapPlan planMap(const LineList& map) {
  MapPlan plan;
  if (count(map) == 0) return plan;
  switch (classifyMap(map)) {
    case MapKind::Submap: plan.step = MapStep::IgnoreSubmap; return plan;
    case MapKind::Corrupt: plan.step = MapStep::SkipCorrupt; return plan;
    case MapKind::Main: break;
  }
  plan.step = MapStep::Process;
  plan.layout = readMainMapLayout(map);
  return plan;
}

EmbankmentGrid computeSection(const LineList& map, const MapHeader& header) {
  return computeEmbankments(decodeElevations(map, header), header);
}

StaleHexes findStaleHexes(const LineList& map, std::int32_t sectionLine, const EmbankmentGrid& codes) {
  StaleHexes stale;
  if (codes.width <= 0 || codes.height <= 0) return stale;
  const auto width = static_cast<std::size_t>(codes.width);
  const std::int64_t first = std::int64_t{sectionLine} + 1;
  // The start is capped at the line count; rows past the end count as empty text, so each of their
  // hexes is stale with code -1.
  LineReader rows = readerAt(map, std::min<std::int64_t>(first, count(map)));
  for (std::int32_t r = 0; r < codes.height; ++r) {
    const std::string_view old = first + r < count(map) ? readNext(map, rows) : std::string_view();
    const std::string_view row = codes.row(r);
    // Most rows of a map that was processed before are unchanged: one
    // comparison each.
    if (old.substr(0, width) == row) continue;
    for (std::size_t c = 0; c < width; ++c) {
      const int code = c < old.size() ? static_cast<unsigned char>(old[c]) : -1;
      if (code == static_cast<unsigned char>(row[c])) continue;
      // Numbered without the two line-end bytes of a grid row: at width 40, hex (5, 2) is 85 here
      // but byte 89 of codes.cells.
      stale.hexes.push_back(static_cast<std::size_t>(r) * width + c);
      stale.codes.push_back(static_cast<std::int16_t>(code));
    }
  }
  return stale;
}
