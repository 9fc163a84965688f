#pragma once

#include <cstdint>
#include <string>

#include "files/line_list.h"
#include "maps/embankments.h"
#include "maps/map_file.h"

// The in-memory part of rewriteMap: the section and the header are written
// into the lines, nothing is saved.
void writeSection(LineList& map, const MapHeader& header, std::int32_t sectionLine, EmbankmentGrid codes);

// Writes the codes as the map's embankment section (a new one, or over the
// one whose "m" line is at sectionLine when that is not -1), adds them into
// the checksum, rewrites the header and saves the map over the file it was
// loaded from. The codes must have been computed for header.
void rewriteMap(const platform::OpenedEntry& file, LineList& map, const MapHeader& header, std::int32_t sectionLine,
                EmbankmentGrid codes);
