#pragma once
// What one map file gives its picture: the grid, the elevations, and the
// embankments to draw with where they came from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/line_list.h"
#include "maps/embankments.h"
#include "maps/map_file.h"
#include "session/fatal_error.h"

enum class EmbankmentSource { Section, Computed, None };

// Hexes row by row, column within row; the picture's own copy, whatever form
// the map code keeps its grids in.
struct MapPicture {
  std::int32_t width = 0;   // columns
  std::int32_t height = 0;  // rows
  std::vector<std::uint8_t> elevations;  // 0 to 15
  std::vector<std::uint8_t> sides;       // the side bits drawn, 0 to 63
  EmbankmentSource source = EmbankmentSource::Computed;
  bool hasSection = false;
  // Where the section differs from the computed codes (row by row): the
  // hexes a rewrite would change.
  std::vector<std::size_t> staleHexes;
  // The section's byte at each of them, as it is: -1 where its row is short.
  std::vector<std::int16_t> staleCodes;
  // The computed side bits, kept beside the section's when the map has one.
  std::vector<std::uint8_t> computed;

  std::size_t indexOf(std::int32_t column, std::int32_t row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
  }
};

// The picture's copy of the elevations, taken before the computation
// overwrites them with the codes; then the computed codes as what is drawn.
MapPicture pictureOfElevations(const ElevationGrid& elevations);
void drawComputed(MapPicture& picture, const EmbankmentGrid& codes);

// The map's own section when it has one, else (or when preferComputed) the
// codes the main program would write. Fails with RenderError where the main
// program would stop, and for a section row that is short or holds a code
// outside " " to "_".
MapPicture readMapPicture(const LineList& map, bool preferComputed);

// For a picture that holds the computed side bits: the map's section, whose
// "m" line is at marker, becomes what is drawn, and the hexes where it
// differs are noted. Forgiving, as the rewrite is: a missing row or code, or
// a code outside " " to "_", draws no sides and counts as differing.
void compareSection(MapPicture& picture, const LineList& map, std::int32_t marker, const EmbankmentGrid& codes);

// Why a run stops at the map's header, or in its elevations, with the line
// and the character at fault (counted from 1, as editors count them).
std::string headerFault(const LineList& map);
std::string elevationsFault(const LineList& map, const MapHeader& header, const FatalError& error);

// The whole rows of elevations before the first that stops a run, drawn
// without embankments; none when not one row is whole.
std::optional<MapPicture> readablePart(const LineList& map, const MapHeader& header);

// The elevations alone, as the map looks before it has a section.
void leaveOutEmbankments(MapPicture& picture);
