#include "render/map_picture.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "maps/embankments.h"
#include "maps/map_file.h"
#include "maps/parse_integer.h"
#include "render/render_error.h"
#include "session/fatal_error.h"

namespace {

// Editors count lines and characters from 1.
std::string lineName(std::int64_t index) { return "line " + std::to_string(index + 1); }

// A piece of the file in a message: quoted, control characters shown as "?",
// and cut short, since a corrupt file may hold anything.
std::string quoted(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string out = "\"";
  for (const char c : text.substr(0, kLongest)) out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  if (text.size() > kLongest) out += "...";
  return out + "\"";
}

MapHeader readHeader(const LineList& map) {
  if (count(map) < 2) throw RenderError{"short map: no header after the first line"};
  const std::string_view line = get(map, 1);
  try {
    return readMapHeader(line);
  } catch (const FatalError& error) {
    throw RenderError{"the header " + quoted(line) + " is not width, height and checksum: " + error.message};
  }
}

// Where decoding failed, found again: the core names the character, not its place.
std::string elevationFault(const LineList& map, const MapHeader& header) {
  const std::int64_t first = std::int64_t{header.height} + 4;
  const auto width = static_cast<std::size_t>(std::max(header.width, 0));
  for (std::int64_t line = first; line < first + header.height; ++line) {
    const std::string_view row = get(map, line);
    for (std::size_t c = 0; c < width; ++c) {
      if (c >= row.size()) {
        return lineName(line) + " has " + std::to_string(row.size()) + " elevations, the map is " +
               std::to_string(width) + " hexes wide";
      }
      if (hexDigitValue(static_cast<unsigned char>(row[c])) == kNotAHexDigit) {
        return lineName(line) + ", character " + std::to_string(c + 1) + ": " + quoted(row.substr(c, 1)) +
               " is not an elevation (0-9, A-F)";
      }
    }
  }
  return {};
}

ElevationGrid readElevations(const LineList& map, const MapHeader& header) {
  try {
    return decodeElevations(map, header);
  } catch (const FatalError& error) {
    switch (error.kind) {
      case ErrorKind::ConversionError: {
        const std::string where = elevationFault(map, header);
        throw RenderError{"bad elevations: " + (where.empty() ? error.message : where)};
      }
      case ErrorKind::RangeError:
        throw RenderError{"the header gives a negative size (" + std::to_string(header.width) + " by " +
                          std::to_string(header.height) + ")"};
      default:
        throw RenderError{"short map: " + std::to_string(header.height) + " rows of elevations end at " +
                          lineName(2 * std::int64_t{header.height} + 3) + ", the file has " +
                          std::to_string(count(map)) + " lines"};
    }
  }
}

constexpr int kLowestCode = ' ';
constexpr int kHighestCode = '_';

// The side bits of the section whose "m" line is at marker.
std::vector<std::uint8_t> readSection(const LineList& map, const MapPicture& picture, std::int32_t marker) {
  if (std::int64_t{marker} + picture.height >= count(map)) {
    throw RenderError{"short map: the embankment section at " + lineName(marker) + " needs " +
                      std::to_string(picture.height) + " rows, the file has " + std::to_string(count(map)) +
                      " lines"};
  }
  const auto width = static_cast<std::size_t>(picture.width);
  std::vector<std::uint8_t> sides(picture.elevations.size());
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const std::int64_t line = std::int64_t{marker} + 1 + r;
    const std::string_view row = get(map, line);
    if (row.size() < width) {
      throw RenderError{"short embankment row: " + lineName(line) + " has " + std::to_string(row.size()) +
                        " codes, the map is " + std::to_string(width) + " hexes wide"};
    }
    for (std::size_t c = 0; c < width; ++c) {
      const auto code = static_cast<unsigned char>(row[c]);
      if (code < kLowestCode || code > kHighestCode) {
        throw RenderError{"bad embankment code: " + lineName(line) + ", character " + std::to_string(c + 1) + ": " +
                          quoted(row.substr(c, 1)) + " is outside \" \" to \"_\""};
      }
      sides[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>(code - kNoEmbankment);
    }
  }
  return sides;
}

void noteStale(MapPicture& picture, std::vector<std::uint8_t> section, std::vector<std::uint8_t> computed,
               const std::vector<bool>& invalid) {
  picture.staleHexes.clear();
  for (std::size_t i = 0; i < section.size() && i < computed.size(); ++i) {
    if (section[i] != computed[i] || (!invalid.empty() && invalid[i])) picture.staleHexes.push_back(i);
  }
  picture.differingHexes = static_cast<std::int64_t>(picture.staleHexes.size());
  picture.hasSection = true;
  picture.sides = std::move(section);
  picture.computed = std::move(computed);
  picture.source = EmbankmentSource::Section;
}

}  // namespace

MapPicture readMapPicture(const LineList& map, bool preferComputed) {
  if (count(map) == 0) throw RenderError{"an empty file, not a map"};
  switch (classifyMap(map)) {
    case MapKind::Submap:
      throw RenderError{count(map) > 1 ? "a submap of " + quoted(get(map, 1)) + ", not a main map"
                                       : std::string("a submap, not a main map")};
    case MapKind::Corrupt:
      throw RenderError{"corrupt map: the first line is " + quoted(get(map, 0)) + ", not 1 (a main map)"};
    case MapKind::Main:
      break;
  }

  const MapHeader header = readHeader(map);
  const ElevationGrid elevations = readElevations(map, header);
  const EmbankmentGrid codes = computeEmbankments(elevations, header);

  MapPicture picture;
  if (header.width > 0 && header.height > 0) {
    picture.width = header.width;
    picture.height = header.height;
  }
  const std::size_t cells = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  picture.elevations.resize(cells);
  std::vector<std::uint8_t> computed(cells);
  for (std::int32_t r = 0; r < picture.height; ++r) {
    for (std::int32_t c = 0; c < picture.width; ++c) {
      picture.elevations[picture.indexOf(c, r)] = static_cast<std::uint8_t>(elevations.at(c, r));
      computed[picture.indexOf(c, r)] = static_cast<std::uint8_t>(codes.at(c, r) - kNoEmbankment);
    }
  }

  const std::int32_t marker = find(map, "m");
  picture.hasSection = marker >= 0;
  if (picture.hasSection) {
    noteStale(picture, readSection(map, picture, marker), std::move(computed), {});
    if (preferComputed) {
      std::swap(picture.sides, picture.computed);
      picture.source = EmbankmentSource::Computed;
    }
    return picture;
  }
  picture.sides = std::move(computed);
  picture.source = EmbankmentSource::Computed;
  return picture;
}

void compareSection(MapPicture& picture, const LineList& map, std::int32_t marker) {
  const auto width = static_cast<std::size_t>(picture.width);
  std::vector<std::uint8_t> section(picture.elevations.size());
  std::vector<bool> invalid(picture.elevations.size(), false);
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const std::int64_t line = std::int64_t{marker} + 1 + r;
    const std::string_view row = line < count(map) ? get(map, line) : std::string_view();
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * width + c;
      const int code = c < row.size() ? static_cast<unsigned char>(row[c]) : -1;
      if (code < kLowestCode || code > kHighestCode) {
        invalid[i] = true;
      } else {
        section[i] = static_cast<std::uint8_t>(code - kNoEmbankment);
      }
    }
  }
  noteStale(picture, std::move(section), std::move(picture.sides), invalid);
}

void leaveOutEmbankments(MapPicture& picture) {
  picture.sides.assign(picture.sides.size(), 0);
  picture.staleHexes.clear();
  picture.source = EmbankmentSource::None;
}
