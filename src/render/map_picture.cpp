/*
 * Turns the lines of a map file into a MapPicture: elevations and embankment side bits, one byte a
 * hex, row after row. readMapPicture is the strict path: it plans the map, decodes the elevations,
 * computes the codes and reads the file's own section if there is one, and reports faults in these
 * parts of the file as a RenderError that says where. A caller that already holds the grids can
 * instead use pictureOfElevations, drawComputed and compareSection, in that order, and the last of
 * them tolerates a damaged section. readablePart saves the leading good rows of a map whose
 * elevations do not decode.
 */
#include "render/map_picture.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "maps/embankments.h"
#include "maps/map_file.h"
#include "maps/map_plan.h"
#include "maps/parse_integer.h"
#include "platform/shown_text.h"
#include "render/render_error.h"
#include "session/fatal_error.h"

namespace {

// Editors count lines and characters from 1.
std::string lineName(std::int64_t index) { return "line " + std::to_string(index + 1); }

// A piece of the file in a message: quoted, what a screen would not show
// escaped as it is, and cut short, since a corrupt file may hold anything.
std::string quoted(std::string_view text) {
  // The limit counts characters of the file, so the text shown can be longer once some of them are
  // escaped.
  constexpr std::size_t kLongest = 40;
  return "\"" + platform::escapedText(text.substr(0, kLongest)) + (text.size() > kLongest ? "...\"" : "\"");
}

// A plan that fails fails at the header: a missing line or a field that is
// not an integer.
MapPlan readPlan(const LineList& map) {
  try {
    return planMap(map);
  } catch (const FatalError& error) {
    // With fewer than two lines headerFault has said it all; otherwise the core's own message is
    // added for the detail.
    throw RenderError{headerFault(map) + (count(map) < 2 ? "" : ": " + error.message)};
  }
}

// Where decoding failed, found again: the core names the character, not its place.
std::string elevationPlace(const LineList& map, const MapHeader& header) {
  const std::int64_t first = std::int64_t{header.height} + 4;
  // A negative width would turn into a huge unsigned number without the max.
  const auto width = static_cast<std::size_t>(std::max(header.width, 0));
  for (std::int64_t line = first; line < first + header.height; ++line) {
    const std::string_view row = get(map, line);
    for (std::size_t c = 0; c < width; ++c) {
      // The row's end is met in the same pass as bad characters, so whichever comes first in the
      // row is the one reported.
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
  // Nothing found: elevationsFault then falls back on the core's message.
  return {};
}

ElevationGrid readElevations(const LineList& map, const MapHeader& header) {
  try {
    return decodeElevations(map, header);
  } catch (const FatalError& error) {
    // The range text needs no prefix, as it already blames the header. Kinds other than these two
    // are reported as missing lines, in step with the default case of elevationsFault.
    const char* what = error.kind == ErrorKind::ConversionError ? "bad elevations: "
                       : error.kind == ErrorKind::RangeError    ? ""
                                                                : "short map: ";
    throw RenderError{what + elevationsFault(map, header, error)};
  }
}

// From 32 to 95 in ASCII: 64 characters, as many as there are combinations of the six side bits.
constexpr int kLowestCode = ' ';
constexpr int kHighestCode = '_';

// The side bits of the section whose "m" line is at marker.
std::vector<std::uint8_t> readSection(const LineList& map, const MapPicture& picture, std::int32_t marker) {
  // The last row sits at marker + height, which must be a line of the file. A marker at index 12
  // with 5 rows needs indexes 13 to 17, so at least 18 lines.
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
    // A longer row is accepted and its extra characters are ignored.
    if (row.size() < width) {
      throw RenderError{"short embankment row: " + lineName(line) + " has " + std::to_string(row.size()) +
                        " codes, the map is " + std::to_string(width) + " hexes wide"};
    }
    for (std::size_t c = 0; c < width; ++c) {
      // Read as unsigned, so bytes above 127 compare as larger than "_" and are refused.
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

// The section becomes what is drawn and the computed codes are kept beside it. The vectors come by
// value so that a caller can hand over picture.sides itself, as compareSection does: it is moved
// out before sides is overwritten here.
void noteStale(MapPicture& picture, std::vector<std::uint8_t> section, std::vector<std::uint8_t> computed,
               StaleHexes stale) {
  picture.staleHexes = std::move(stale.hexes);
  picture.staleCodes = std::move(stale.codes);
  picture.hasSection = true;
  picture.sides = std::move(section);
  picture.computed = std::move(computed);
  picture.source = EmbankmentSource::Section;
}

}  // namespace

// Does not parse the header again: call it when the header is known to have failed.
std::string headerFault(const LineList& map) {
  if (count(map) < 2) return "short map: no header after the first line";
  return "the header " + quoted(get(map, 1)) + " is not width, height and checksum";
}

std::string elevationsFault(const LineList& map, const MapHeader& header, const FatalError& error) {
  switch (error.kind) {
    case ErrorKind::ConversionError: {
      const std::string where = elevationPlace(map, header);
      return where.empty() ? error.message : where;
    }
    case ErrorKind::RangeError:
      return "the header gives a negative size (" + std::to_string(header.width) + " by " +
             std::to_string(header.height) + ")";
    default:
      return std::to_string(header.height) + " rows of elevations end at " +
             lineName(2 * std::int64_t{header.height} + 3) + ", the file has " + std::to_string(count(map)) +
             " lines";
  }
}

// Keeps whole rows up to the first that is missing, short or holds a bad character; later rows are
// not tried, so the picture has no gaps. Its height is the number of rows kept, which can be less
// than the header's.
std::optional<MapPicture> readablePart(const LineList& map, const MapHeader& header) {
  if (header.width <= 0 || header.height <= 0) return std::nullopt;
  const auto width = static_cast<std::size_t>(header.width);
  const std::int64_t first = std::int64_t{header.height} + 4;
  MapPicture picture;
  picture.width = header.width;
  for (std::int64_t line = first; line < first + header.height && line < count(map); ++line) {
    const std::string_view row = get(map, line);
    if (row.size() < width) break;
    const std::size_t end = picture.elevations.size();
    // Space grows a row at a time, after the row has proved long enough, so a header with absurd
    // sizes cannot ask for more than the file holds.
    picture.elevations.resize(end + width);
    bool whole = true;
    for (std::size_t c = 0; c < width && whole; ++c) {
      const std::uint8_t value = hexDigitValue(static_cast<unsigned char>(row[c]));
      whole = value != kNotAHexDigit;
      picture.elevations[end + c] = value;
    }
    if (!whole) {
      // Takes back the row that failed, along with the values already stored for it, and keeps
      // elevations at width times height.
      picture.elevations.resize(end);
      break;
    }
    ++picture.height;
  }
  if (picture.height == 0) return std::nullopt;
  // No side bits, but still one byte a hex, so that sides matches elevations in size.
  picture.sides.assign(picture.elevations.size(), 0);
  picture.source = EmbankmentSource::None;
  return picture;
}

// A grid with no columns or no rows leaves the picture's size at its defaults. The sides are not
// filled here; drawComputed does that.
MapPicture pictureOfElevations(const ElevationGrid& elevations) {
  MapPicture picture;
  if (elevations.width > 0 && elevations.height > 0) {
    picture.width = elevations.width;
    picture.height = elevations.height;
  }
  const auto width = static_cast<std::size_t>(picture.width);
  picture.elevations.resize(width * static_cast<std::size_t>(picture.height));
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const std::string_view row = elevations.row(r);
    std::memcpy(picture.elevations.data() + static_cast<std::size_t>(r) * width, row.data(), width);
  }
  return picture;
}

// Needs the elevations in place, as they set the size of sides, and codes covering at least the
// picture's width and height.
void drawComputed(MapPicture& picture, const EmbankmentGrid& codes) {
  const auto width = static_cast<std::size_t>(picture.width);
  picture.sides.resize(picture.elevations.size());
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(codes.row(r).data());
    std::uint8_t* sides = picture.sides.data() + static_cast<std::size_t>(r) * width;
    for (std::size_t c = 0; c < width; ++c) sides[c] = static_cast<std::uint8_t>(row[c] - kNoEmbankment);
  }
  picture.source = EmbankmentSource::Computed;
}

MapPicture readMapPicture(const LineList& map, bool preferComputed) {
  const MapPlan plan = readPlan(map);
  switch (plan.step) {
    case MapStep::SkipEmpty: throw RenderError{"an empty file, not a map"};
    case MapStep::IgnoreSubmap:
      // The parent is on the second line, which a submap cut to one line does not have.
      throw RenderError{count(map) > 1 ? "a submap of " + quoted(get(map, 1)) + ", not a main map"
                                       : std::string("a submap, not a main map")};
    case MapStep::SkipCorrupt:
      throw RenderError{"corrupt map: the first line is " + quoted(get(map, 0)) + ", not 1 (a main map)"};
    case MapStep::Process:
      break;
  }

  const MapHeader& header = plan.layout.header;
  ElevationGrid elevations = readElevations(map, header);
  // The picture takes its copy first, because the next step moves the grid away.
  MapPicture picture = pictureOfElevations(elevations);
  const EmbankmentGrid codes = computeEmbankments(std::move(elevations), header);
  drawComputed(picture, codes);
  // Set aside for now: the codes end up in picture.computed when the file has a section, and back
  // in sides when it has none.
  std::vector<std::uint8_t> computed = std::move(picture.sides);

  // A negative section line means that the map has no section yet.
  const std::int32_t marker = plan.layout.sectionLine;
  picture.hasSection = marker >= 0;
  if (picture.hasSection) {
    std::vector<std::uint8_t> section = readSection(map, picture, marker);
    noteStale(picture, std::move(section), std::move(computed), findStaleHexes(map, marker, codes));
    if (preferComputed) {
      // The computed codes are drawn and the section's take their place in picture.computed. The
      // list of stale hexes stays, since the two still differ in the same places.
      std::swap(picture.sides, picture.computed);
      picture.source = EmbankmentSource::Computed;
    }
    return picture;
  }
  picture.sides = std::move(computed);
  picture.source = EmbankmentSource::Computed;
  return picture;
}

// The lenient counterpart of readSection. Rows that are missing or short and codes out of range
// leave 0, no embankment, where readSection would throw. drawComputed must have run before,
// because picture.sides is taken here as the computed codes.
void compareSection(MapPicture& picture, const LineList& map, std::int32_t marker, const EmbankmentGrid& codes) {
  const auto width = static_cast<std::size_t>(picture.width);
  std::vector<std::uint8_t> section(picture.elevations.size());
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const std::int64_t line = std::int64_t{marker} + 1 + r;
    // A section cut off by the end of the file reads as empty rows from there on.
    const std::string_view row = line < count(map) ? get(map, line) : std::string_view();
    for (std::size_t c = 0; c < width && c < row.size(); ++c) {
      const int code = static_cast<unsigned char>(row[c]);
      if (code >= kLowestCode && code <= kHighestCode) {
        section[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>(code - kNoEmbankment);
      }
    }
  }
  noteStale(picture, std::move(section), std::move(picture.sides), findStaleHexes(map, marker, codes));
}

void leaveOutEmbankments(MapPicture& picture) {
  // Cleared to 0 and not emptied, so there is still one byte a hex. hasSection and computed keep
  // their values.
  picture.sides.assign(picture.sides.size(), 0);
  picture.staleHexes.clear();
  picture.staleCodes.clear();
  picture.source = EmbankmentSource::None;
}
