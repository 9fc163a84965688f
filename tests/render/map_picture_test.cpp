/*
 * Feeds map texts built in memory to readMapPicture and checks what comes back: size, elevations
 * and side codes for a map that can be drawn, the exact RenderError message for one that cannot.
 * The helper failure turns that error into a string, so that drawn and refused maps are compared
 * alike. mainProgramStops takes the same text through the main program's own steps, which ties
 * refusals here to stops there. The tests share only constant data, so their order does not
 * matter.
 */
#include "render/map_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/embankments.h"
#include "maps/map_file.h"
#include "render/render_error.h"
#include "session/fatal_error.h"
#include "test_maps.h"

namespace {

using render_test::mainMap;

// Gives the message of the RenderError that reading this map throws. Another kind of exception
// passes through and fails the test. The text for a drawn map equals no expected message, so a map
// drawn by mistake shows up in the comparison.
std::string failure(const std::string& text) {
  try {
    readMapPicture(parseLines(text), false);
  } catch (const RenderError& error) {
    return error.message;
  }
  return "(drawn)";
}

// Whether the main program, on its way to the codes, stops on this map.
bool mainProgramStops(const std::string& text) {
  const LineList map = parseLines(text);
  try {
    // The count comes first, so that a map without lines is settled before classifyMap sees it.
    if (count(map) == 0 || classifyMap(map) != MapKind::Main) return true;
    const MapHeader header = readMapHeader(get(map, 1));
    // The codes are thrown away: what counts is whether a call on the way throws FatalError.
    computeEmbankments(decodeElevations(map, header), header);
  } catch (const FatalError&) {
    return true;
  }
  return false;
}

// Two columns, one row: hex (0, 0) is lower and gets the up-right bit.
const std::vector<std::string> kSlope = {"01"};

TEST(MapPicture, DrawsTheSectionUnlessAskedForTheComputedCodes) {
  struct Case {
    std::vector<std::string> section;
    bool withSection;
    bool preferComputed;
    EmbankmentSource source;
    std::vector<std::uint8_t> sides;
    std::int64_t differing;
  };
  // A section's code is a character whose distance from the blank holds the side bits: the double
  // quote (34) less 32 is 2, SideUpRight, and the underscore (95) gives 63, all six sides. So "!_"
  // reads as 1 and 63 where the computed codes are 2 and 0, and both hexes differ. Text past the
  // map's width plays no part, as the last row shows.
  const Case cases[] = {
      {{}, false, false, EmbankmentSource::Computed, {SideUpRight, 0}, 0},
      {{}, false, true, EmbankmentSource::Computed, {SideUpRight, 0}, 0},
      {{"\" "}, true, false, EmbankmentSource::Section, {SideUpRight, 0}, 0},
      {{"!_"}, true, false, EmbankmentSource::Section, {SideUp, 63}, 2},
      {{"!_"}, true, true, EmbankmentSource::Computed, {SideUpRight, 0}, 2},
      {{"\"_ ignored beyond the width"}, true, false, EmbankmentSource::Section, {SideUpRight, 63}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section.empty() ? std::string("no section") : c.section.front());
    const MapPicture picture = readMapPicture(parseLines(mainMap(kSlope, c.section, c.withSection)), c.preferComputed);
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.elevations, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(picture.hasSection, c.withSection);
    EXPECT_EQ(picture.source, c.source);
    EXPECT_EQ(picture.sides, c.sides);
    // The hexes where section and computed codes disagree are listed whichever of the two is
    // drawn; without a section there are none.
    EXPECT_EQ(static_cast<std::int64_t>(picture.staleHexes.size()), c.differing);
  }
}

TEST(MapPicture, ElevationsAndCodesStandWhereTheirHexIs) {
  // Column 2 row 1 is the only low hex; its six neighbours all lie higher.
  const MapPicture picture = readMapPicture(parseLines(mainMap({"999", "909", "999"})), false);
  // ASSERT ends the test on a wrong width, before the indexed reads below.
  ASSERT_EQ(picture.width, 3);
  EXPECT_EQ(picture.elevations[picture.indexOf(1, 1)], 0);
  EXPECT_EQ(picture.elevations[picture.indexOf(2, 1)], 9);
  // The lower hex carries the code, so the pit has all six bits (1 + 2 + 4 + 8 + 16 + 32 = 63) and
  // its high neighbour none.
  EXPECT_EQ(picture.sides[picture.indexOf(1, 1)], 63);
  EXPECT_EQ(picture.sides[picture.indexOf(2, 1)], 0);
}

TEST(MapPicture, AnEmptyGridIsAPictureWithoutHexes) {
  // A width or height of 0 leaves no hexes. With width 0 even a negative height passes, though "3
  // -2 0" is refused further down. The ten line ends supply the lines that three empty rows need.
  for (const char* header : {"0 3 0", "4 0 0", "0 -2 0"}) {
    const MapPicture picture =
        readMapPicture(parseLines(std::string("1\r\n") + header + std::string(10, '\n')), false);
    EXPECT_TRUE(picture.elevations.empty()) << header;
    EXPECT_TRUE(picture.sides.empty()) << header;
  }
}

// Maps that cannot be drawn, and whether the main program stops on them
// too on its way to the codes (it reads no section).
TEST(MapPicture, TellsWhyAMapCannotBeDrawn) {
  struct Case {
    std::string text;
    // Lines and characters in the messages count from 1.
    std::string message;
    bool mainProgramStopsToo;
  };
  const std::string good = mainMap({"012", "345"});
  const Case cases[] = {
      {"", "an empty file, not a map", true},
      {"0\r\nbig.map\r\n", "a submap of \"big.map\", not a main map", true},
      {"0\r\n", "a submap, not a main map", true},
      {"01\r\n3 2 0\r\n", "corrupt map: the first line is \"01\", not 1 (a main map)", true},
      {"1 \r\n", "corrupt map: the first line is \"1 \", not 1 (a main map)", true},
      {"\x7f\x01\r\n", "corrupt map: the first line is \"\\x7f\\x01\", not 1 (a main map)", true},
      {"1\r\n", "short map: no header after the first line", true},
      {"1\r\n3 2\r\n", "the header \"3 2\" is not width, height and checksum: \"\" is an invalid integer", true},
      {"1\r\n3  2 0\r\n", "the header \"3  2 0\" is not width, height and checksum: \"\" is an invalid integer",
       true},
      {"1\r\nthree 2 0\r\n",
       "the header \"three 2 0\" is not width, height and checksum: \"three\" is an invalid integer", true},
      {"1\r\n3 2 0\r\na\r\nb\r\nc\r\nd\r\n012\r\n",
       "short map: 2 rows of elevations end at line 8, the file has 7 lines", true},
      {mainMap({"012", "3G5"}), "bad elevations: line 8, character 2: \"G\" is not an elevation (0-9, A-F)", true},
      {mainMap({"01 ", "345"}), "bad elevations: line 7, character 3: \" \" is not an elevation (0-9, A-F)", true},
      {mainMap({"012", "34"}), "bad elevations: line 8 has 2 elevations, the map is 3 hexes wide", true},
      {"1\r\n-3 2 0\r\na\r\nb\r\nc\r\nd\r\n012\r\n345\r\n", "the header gives a negative size (-3 by 2)", true},
      {"1\r\n3 -2 0\r\n", "the header gives a negative size (3 by -2)", true},
      {good.substr(0, good.find("x\r\n")) + "m\r\n\" !\r\n",
       "short map: the embankment section at line 9 needs 2 rows, the file has 10 lines", false},
      {mainMap({"012", "345"}, {"   ", "  "}), "short embankment row: line 11 has 2 codes, the map is 3 hexes wide",
       false},
      {mainMap({"012", "345"}, {"  `", "   "}),
       "bad embankment code: line 10, character 3: \"`\" is outside \" \" to \"_\"", false},
      {mainMap({"012", "345"}, {"   ", "\x1f  "}),
       "bad embankment code: line 11, character 1: \"\\x1f\" is outside \" \" to \"_\"", false},
      {mainMap({"012", "345"}, {"   ", "\xe2\x80\xae"}),
       "bad embankment code: line 11, character 1: \"\\xe2\" is outside \" \" to \"_\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure(c.text), c.message);
    // Rows marked false assert the message alone.
    if (c.mainProgramStopsToo) {
      EXPECT_TRUE(mainProgramStops(c.text));
    }
  }
}

}  // namespace
