/*
 * Checks built pictures by reading the SVG text back with regular expressions rather than by
 * comparing it with a stored file. Maps are generated as text, parsed into a MapPicture and passed
 * to buildSvg. For the placement test, drawnPaths turns the result into a flat list of positioned
 * paths and sidesAlong turns a stroke path into side bits, so both can be held against the map's
 * own characters. The other tests measure or search the text, or check the geometry, title,
 * layout, size counts and stale list directly.
 */
#include "render/svg_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "render/hex_geometry.h"
#include "render/map_picture.h"
#include "render/terrain_palette.h"
#include "test_maps.h"

namespace {

using render_test::mainMap;

// What the picture draws where: every <use> outside the defs, with the
// path it names, the fill it inherits and where the translations around it
// put it.
struct Drawn {
  Point at;
  std::string id;
  std::string d;
  std::string fill;
};

// The leading space in the pattern keeps a short name such as "x" from matching the end of a
// longer one. A missing attribute and an empty one both give an empty string.
std::string attribute(const std::string& tag, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(tag, match, std::regex(" " + name + "=\"([^\"]*)\""))) return {};
  return match[1];
}

// Reads the defs first, so that a path's id can be resolved when a use names it, then walks the
// body with a stack of groups. Only translations are followed, not scales, so the SVG must be
// built at the hex size that needs no scale.
std::vector<Drawn> drawnPaths(const std::string& svg) {
  const std::size_t defsEnd = svg.find("</defs>");
  const std::string defs = svg.substr(0, defsEnd), body = svg.substr(defsEnd);
  // The groups are the closing slash, the tag name and the attributes; the lazy third group leaves
  // the slash of a self-closing tag out.
  const std::regex tagPattern("<(/?)(\\w+)([^>]*?)/?>");

  std::map<std::string, std::string> paths;  // id to path data
  for (std::sregex_iterator it(defs.begin(), defs.end(), tagPattern), end; it != end; ++it) {
    if ((*it)[2] == "path") paths[attribute((*it)[3], "id")] = attribute((*it)[3], "d");
  }

  struct Group {
    Point offset;
    std::string fill;
  };
  std::vector<Drawn> drawn;
  // The stack starts with one group at offset zero with no fill, so back() is valid for tags
  // outside any g.
  std::vector<Group> groups{{}};
  for (std::sregex_iterator it(body.begin(), body.end(), tagPattern), end; it != end; ++it) {
    const std::string name = (*it)[2], tag = (*it)[3];
    if ((*it)[1] == "/") {
      if (name == "g") groups.pop_back();
      continue;
    }
    // A copy of the enclosing group, so what this tag adds is dropped with it unless it is a g,
    // which pushes the copy for its children.
    Group here = groups.back();
    std::smatch translate;
    if (std::regex_search(tag, translate, std::regex("translate\\(([-\\d.]+) ([-\\d.]+)\\)"))) {
      here.offset.x += std::stod(translate[1]);
      here.offset.y += std::stod(translate[2]);
    }
    if (!attribute(tag, "fill").empty()) here.fill = attribute(tag, "fill");
    if (name == "g") groups.push_back(here);
    if (name != "use") continue;
    // A use is moved by its own x and y on top of the translations; either may be left out and
    // then counts as zero.
    if (!attribute(tag, "x").empty()) here.offset.x += std::stod(attribute(tag, "x"));
    if (!attribute(tag, "y").empty()) here.offset.y += std::stod(attribute(tag, "y"));
    // Drops the "#" of the reference. An id that the defs lack makes at() throw, which fails the
    // test.
    const std::string id = attribute(tag, "href").substr(1);
    drawn.push_back({here.offset, id, paths.at(id), here.fill});
  }
  return drawn;
}

// The sides that a path's lines run along: each "M x y L x y" is taken for
// the side whose middle is nearest its own.
int sidesAlong(const std::string& d) {
  // Bit k stands for the side from corner k to corner k + 1, with side 5 closing the ring back to
  // corner 0.
  int sides = 0;
  const std::regex line("M([-\\d.]+) ([-\\d.]+)L([-\\d.]+) ([-\\d.]+)");
  for (std::sregex_iterator it(d.begin(), d.end(), line), end; it != end; ++it) {
    const double x = (std::stod((*it)[1]) + std::stod((*it)[3])) / 2, y = (std::stod((*it)[2]) + std::stod((*it)[4])) / 2;
    int nearest = 0;
    double best = 1e9;
    for (int k = 0; k < 6; ++k) {
      const Point a = kHexCorners[k], b = kHexCorners[(k + 1) % 6];
      const double distance = std::hypot((a.x + b.x) / 2 - x, (a.y + b.y) / 2 - y);
      if (distance < best) best = distance, nearest = k;
    }
    // The nearest side is found for any line at all, so this limit is what rejects a stroke that
    // lies elsewhere, such as one across the middle.
    EXPECT_LT(best, kEmbankmentWidth) << "a stroke off its side: " << d;
    EXPECT_EQ(sides & 1 << nearest, 0) << "a side stroked twice: " << d;
    sides |= 1 << nearest;
  }
  return sides;
}

// Elevations 0 to 8 and a section whose codes mark one to six sides.
const std::vector<std::string> kElevations = {"012", "345", "678"};
// A code is its character minus the space, read as side bits: "!" is 1 (side 0), "(" is 8 (side
// 3), "#" is 3 (sides 0 and 1) and "_" is 63 (all six). The single space is 0, which leaves eight
// hexes with strokes.
const std::vector<std::string> kSection = {"!\"$", "(0@", " _#"};

TEST(SvgPicture, DrawsOneHexPerCellAndOneStrokePerSideBitInItsPlace) {
  const MapPicture picture = readMapPicture(parseLines(mainMap(kElevations, kSection)), false);
  const std::vector<Drawn> drawn = drawnPaths(buildSvg(picture, "t"));
  const Point origin = pictureLayout(picture, "t").gridOrigin;

  // Counts the placements that fall on some hex centre. Those that fall on none are skipped in the
  // loops and show up only as a shortfall against drawn.size() at the end.
  std::size_t matched = 0;
  for (std::int32_t r = 0; r < 3; ++r) {
    for (std::int32_t c = 0; c < 3; ++c) {
      SCOPED_TRACE("hex " + std::to_string(c) + ", " + std::to_string(r));
      const Point centre = hexCentre(c, r);
      std::vector<std::string> hexFills;
      int sides = 0;
      int outlines = 0;
      for (const Drawn& d : drawn) {
        // Compared without a tolerance: a placement has to land on exactly the sum computed here.
        if (d.at.x != origin.x + centre.x || d.at.y != origin.y + centre.y) continue;
        ++matched;
        if (d.id == "h") {
          hexFills.push_back(d.fill);
        } else if (d.id == "o") {
          ++outlines;
        } else {
          // A hex's strokes must come as one path holding all its sides, so sides is still 0 when
          // that path is met.
          EXPECT_EQ(sides, 0) << "two stroke placements";
          sides = sidesAlong(d.d);
        }
      }
      EXPECT_EQ(hexFills, std::vector<std::string>{std::string(kElevationColours[kElevations[r][c] - '0'])});
      EXPECT_EQ(sides, kSection[r][c] - ' ');
      const bool stale = std::count(picture.staleHexes.begin(), picture.staleHexes.end(), picture.indexOf(c, r)) > 0;
      EXPECT_EQ(outlines, stale ? 1 : 0) << "an outline where the section differs from the computed codes";
    }
  }
  EXPECT_EQ(matched, drawn.size()) << "something drawn off the hex centres";
  EXPECT_EQ(drawn.size(), 9u + 8 + picture.staleHexes.size())
      << "one placement per hex, per hex with embankments and per stale hex";
}

// The neighbour across each side, for even and odd columns: its centre must
// lie straight across that side.
TEST(HexGeometry, EachSideFacesTheNeighbourAcrossIt) {
  // The row step depends on the column's parity because neighbouring columns are offset by half a
  // hex. Across side 1, column 2 meets column 3 in the same row, while column 3 meets column 4 one
  // row up.
  struct Across {
    int column, rowEven, rowOdd;
  };
  const Across neighbours[6] = {{0, -1, -1}, {1, 0, -1}, {1, 1, 0}, {0, 1, 1}, {-1, 1, 0}, {-1, 0, -1}};
  for (const std::int32_t c : {2, 3}) {
    for (std::size_t k = 0; k < 6; ++k) {
      const Across n = neighbours[k];
      const Point here = hexCentre(c, 5);
      const Point there = hexCentre(c + n.column, 5 + (c % 2 == 0 ? n.rowEven : n.rowOdd));
      const Point a = kHexCorners[k], b = kHexCorners[(k + 1) % 6];
      // The middle of a side is (a + b) / 2 from the centre, and the neighbour's centre lies twice
      // as far in the same direction, which is a + b.
      EXPECT_EQ(there.x - here.x, a.x + b.x) << "column " << c << ", side " << k;
      EXPECT_EQ(there.y - here.y, a.y + b.y) << "column " << c << ", side " << k;
    }
  }
}

// Guards the file size of large maps: 1000 hexes may take 60 bytes each for their placements, with
// 4000 bytes left for everything else.
TEST(SvgPicture, PlacementsStaySmall) {
  // 500 columns of hexes with five sides each drawn: two placements a hex.
  const std::string row(500, '5');
  std::vector<std::string> elevations{row, row};
  std::vector<std::string> section{std::string(500, '_'), std::string(500, '_')};
  const MapPicture picture = readMapPicture(parseLines(mainMap(elevations, section)), false);
  std::string svg = buildSvg(picture, "t");
  // Every hex is stale here: its outlines and their list are not placements.
  const std::size_t outlines = svg.find("<g fill=\"none\" stroke=\"" + std::string(kStaleColour) + "\"");
  // The erase below needs a found position, so a missing outline group has to stop the test here.
  ASSERT_NE(outlines, std::string::npos);
  svg.erase(outlines, svg.find("</g>", outlines) - outlines);
  // Cuts from the first text after the last legend entry to the end, which takes the stale list
  // away.
  svg.erase(svg.find("<text", svg.rfind("embankment: drawn")));
  EXPECT_LE(svg.size(), 1000u * 60 + 4000);
}

// On the map "01" the computed codes are a quote mark and a space: hex 0 has bit 1, the side
// facing the higher hex 1. A section of two spaces therefore differs in one hex, and "__" in both.
TEST(SvgPicture, TitleSaysWhereTheEmbankmentsComeFrom) {
  struct Case {
    std::vector<std::string> section;
    bool preferComputed;
    std::string title;
    bool elevationsOnly = false;
  };
  const Case cases[] = {
      {{}, false, "a.map: no embankment section; drawn as computed from the elevations"},
      {{"\" "}, false, "a.map: embankments from the map's section, as computed"},
      {{"  "}, false, "a.map: embankments from the map's section, which differs from the computed ones in 1 hex"},
      {{"__"}, false, "a.map: embankments from the map's section, which differs from the computed ones in 2 hexes"},
      {{"\" "}, true, "a.map: embankments computed from the elevations, as in the map's section"},
      {{"__"}, true, "a.map: embankments computed from the elevations; the map's section differs in 2 hexes"},
      {{}, false, "a.map: elevations only; no embankment section", true},
      {{"__"}, false, "a.map: elevations only; the map's embankment section not drawn", true},
  };
  for (const Case& c : cases) {
    MapPicture picture = readMapPicture(parseLines(mainMap({"01"}, c.section)), c.preferComputed);
    // Changes the picture in place, so it has to come before the title is asked for.
    if (c.elevationsOnly) leaveOutEmbankments(picture);
    EXPECT_EQ(pictureTitle(picture, "a.map"), c.title);
  }
}

// Markup characters become entities, the valid two-byte UTF-8 character stays, and the control
// byte and the invalid byte are spelled out as \x and two lower-case hex digits.
TEST(SvgPicture, TitleIsShownAndEscaped) {
  const MapPicture picture = readMapPicture(parseLines(mainMap({"01"})), false);
  const std::string svg = buildSvg(picture, "<a & \"b\">\x01 \xC3\xA9 \xFF");
  const std::string escaped = "&lt;a &amp; &quot;b&quot;&gt;\\x01 \xC3\xA9 \\xff";
  EXPECT_NE(svg.find("<title>" + escaped + "</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">" + escaped + "</text>"), std::string::npos) << svg;
}

// The grid is scaled to the hex size; the title and the legend keep theirs,
// so that a small hex size still gives a readable picture.
TEST(SvgPicture, HexSizeScalesTheGridNotTheTitleOrTheLegend) {
  const std::vector<std::string> wide(4, std::string(60, '0'));
  const MapPicture picture = readMapPicture(parseLines(mainMap(wide)), false);
  const std::string title = "t";
  const PictureLayout native = pictureLayout(picture, title);
  for (const int hexSize : {2, 20, 50}) {
    SCOPED_TRACE(hexSize);
    // 20 is the size at which the grid is drawn unscaled. At 50 the scale is 2.5, so the picture
    // must grow by 1.5 grid heights and nothing more.
    const double scale = hexSize / 20.0;
    const PictureLayout layout = pictureLayout(picture, title, scale);
    const std::string svg = buildSvg(picture, title, hexSize);
    const Point grid = gridSize(picture.width, picture.height);
    EXPECT_DOUBLE_EQ(layout.size.y - native.size.y, grid.y * (scale - 1));
    // The closing quote is left out of the searched text, so digits after the whole number do not
    // matter.
    EXPECT_NE(svg.find("width=\"" + std::to_string(static_cast<int>(layout.size.x))), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(static_cast<int>(layout.size.x))), std::string::npos);
    EXPECT_EQ(svg.find(" scale(") != std::string::npos, hexSize != 20) << svg.substr(0, 600);
    // The same font sizes at every hex size, in a picture shown 1:1.
    EXPECT_NE(svg.find("font-size=\"14\""), std::string::npos);
    EXPECT_NE(svg.find("font-size=\"12\""), std::string::npos);
  }
  EXPECT_GE(pictureLayout(picture, title, 0.1).size.x, 560);  // the legend's width, however small the hexes
}

// The counts the limits are judged by are the picture's own.
TEST(SvgPicture, SizeCountsWhatThePictureHolds) {
  const std::vector<std::string> flat(3, std::string(12, '0'));
  // Covers a section with mixed codes, no section, a section with two stale rows, a single hex,
  // and computed embankments between alternating elevations.
  const MapPicture pictures[] = {
      readMapPicture(parseLines(mainMap(kElevations, kSection)), false),
      readMapPicture(parseLines(mainMap(kElevations)), false),
      readMapPicture(parseLines(mainMap(flat, {std::string(12, '!'), std::string(12, ' '), std::string(12, '(')})),
                     false),
      readMapPicture(parseLines(mainMap({"0"})), false),
      readMapPicture(parseLines(mainMap({"0F0F", "F0F0"})), true),
  };
  for (const MapPicture& picture : pictures) {
    const std::string svg = buildSvg(picture, "t");
    std::int64_t elements = -1, references = 0;  // the root is not counted
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
      // Only an opening tag has a letter after "<", so closing tags are not counted. The cast is
      // needed because isalpha is undefined for negative char values.
      elements += std::isalpha(static_cast<unsigned char>(svg[at + 1])) ? 1 : 0;
      references += svg.compare(at, 5, "<use ") == 0 ? 1 : 0;
    }
    const SvgSize size = svgSize(picture);
    EXPECT_EQ(size.elements, elements) << svg;
    EXPECT_EQ(size.references, references);
  }
}

TEST(SvgPicture, StaleHexesListedByColumnAndRow) {
  struct Case {
    std::vector<std::string> section;
    std::vector<std::string> lines;
  };
  // Flat ground: every computed code is " ".
  const std::vector<std::string> flat(3, std::string(12, '0'));
  // No stale hexes give no lines at all, not even the heading. Otherwise ten hexes go on a line,
  // row by row: 36 stale hexes make three full lines and one of six.
  const Case cases[] = {
      {{std::string(12, ' '), std::string(12, ' '), std::string(12, ' ')}, {}},
      {{"!" + std::string(11, ' '), std::string(11, ' ') + "(", std::string(12, ' ')},
       {"outlined, where the section differs (column, row):", "(0, 0) (11, 1)"}},
      {{std::string(12, '!'), std::string(12, '!'), std::string(12, '!')},
       {"outlined, where the section differs (column, row):",
        "(0, 0) (1, 0) (2, 0) (3, 0) (4, 0) (5, 0) (6, 0) (7, 0) (8, 0) (9, 0)",
        "(10, 0) (11, 0) (0, 1) (1, 1) (2, 1) (3, 1) (4, 1) (5, 1) (6, 1) (7, 1)",
        "(8, 1) (9, 1) (10, 1) (11, 1) (0, 2) (1, 2) (2, 2) (3, 2) (4, 2) (5, 2)",
        "(6, 2) (7, 2) (8, 2) (9, 2) (10, 2) (11, 2)"}},
  };
  for (const Case& c : cases) {
    const MapPicture picture = readMapPicture(parseLines(mainMap(flat, c.section)), false);
    EXPECT_EQ(staleListLines(picture), c.lines);
    const std::string svg = buildSvg(picture, "t");
    for (const std::string& line : c.lines) EXPECT_NE(svg.find(">" + line + "</text>"), std::string::npos) << line;
  }
  // Past the cap, the rest is counted.
  const std::vector<std::string> wide(2, std::string(150, '0'));
  const MapPicture picture =
      readMapPicture(parseLines(mainMap(wide, {std::string(150, '!'), std::string(150, '!')})), false);
  const std::vector<std::string> lines = staleListLines(picture);
  // All 300 hexes are stale. The list ends at (49, 1), the 200th hex counting 150 from row 0,
  // which leaves 100 to be counted.
  EXPECT_EQ(lines.back(), "(40, 1) (41, 1) (42, 1) (43, 1) (44, 1) (45, 1) (46, 1) (47, 1) (48, 1) (49, 1) and "
                          "100 hexes more");
}

}  // namespace
