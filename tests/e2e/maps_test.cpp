// Maps end to end: classification and its messages, the embankment section
// and checksum written into the file, and the runs that a map stops.

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/text_helpers.h"
#include "harness.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

// A main map: line 0, the header, the other data (height + 2 lines), the
// elevation rows, then `tail`.
Lines mainMap(const std::string& header, const Lines& elevations, const Lines& tail) {
  Lines out = {"1", header};
  for (std::size_t i = 0; i < elevations.size() + 2; ++i) out.push_back("d" + std::to_string(i + 2));
  out.insert(out.end(), elevations.begin(), elevations.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Taking the first list by value leaves the caller's list unchanged and lets calls be nested
// around temporaries.
Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string echoOf(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Numbers below 10 get a leading space so that they line up with two-digit ones: index 8
    // prints " 9.", index 9 prints "10.".
    out += (i < 9 ? " " : "") + std::to_string(i + 1) + ". argument: " + arguments[i] + "\n";
  }
  return out;
}

// The console of a run over `maps` maps and no parameter files, with `perMap`
// between the maps prompt and the line after the maps phase.
std::string transcript(const std::vector<std::string>& arguments, int maps, const std::string& perMap) {
  // The whole console is spelled out so that callers can compare with equality, which also catches
  // extra output. It fits only a folder without .pdt files, and "maps" stays plural even for a
  // count of 1.
  return echoOf(arguments) + bannerText() + "\n" + std::to_string(maps) +
         " maps found! Press ENTER to begin processing...\n\n" + perMap +
         lines({"", "All .map files considered. Checking for .pdt files...", "",
                "No PDT files found in folder! Press ENTER to finish..."}) +
         closingText();
}

// Each cell's code is a space plus one bit for each of its six neighbours that is higher, and the
// checksum grows by the sum of the bits. For "10" the right cell is lower than its left neighbour,
// bit 16, so its character is 32 + 16 = "0" and 100 becomes 116. A cell below all six has 63, the
// character "_". The sum wraps as a signed 32-bit number: 2147483647 + 2 gives -2147483647.
TEST(MapRewrite, WorkedExamplesGiveTheirSectionAndChecksum) {
  const struct {
    const char* what;
    std::string header;
    Lines elevations;
    // The header is written anew from the parsed numbers, so "$2 +1 0005 99" comes back as "2 1
    // 7": plain decimal, no padding and no fourth field.
    std::string newHeader;
    Lines section;
  } cases[] = {
      {"two columns", "2 1 100", {"01"}, "2 1 102", {"\" "}},
      {"two columns, higher left", "2 1 100", {"10"}, "2 1 116", {" 0"}},
      {"three columns", "3 1 0", {"010"}, "3 1 34", {"\" @"}},
      {"one column", "1 3 0", {"0", "1", "0"}, "1 3 9", {"(", " ", "!"}},
      {"lower than all six", "3 3 0", {"111", "101", "111"}, "3 3 63", {"   ", " _ ", "   "}},
      {"flat, rows longer than the width", "3 2 -7", {"777xyz", "777"}, "3 2 -7", {"   ", "   "}},
      {"checksum wraps", "2 1 2147483647", {"01"}, "2 1 -2147483647", {"\" "}},
      {"checksum wraps from negative", "2 1 -1", {"01"}, "2 1 1", {"\" "}},
      {"fields in other forms, a fourth one", "$2 +1 0005 99", {"01"}, "2 1 7", {"\" "}},
      {"hexadecimal checksum", "2 1 $FFFFFFFF", {"10"}, "2 1 15", {" 0"}},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    scenario.write("a.map", crlf(mainMap(c.header, c.elevations, {"x", "end"})));
    const RunResult result = scenario.run({}, "\n\n\n");
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.out, transcript({}, 1, "")) << c.what;
    // The elevation rows are expected back exactly as planted, including characters beyond the
    // width such as the "xyz" of "777xyz". Only the header changes and the section is added.
    EXPECT_EQ(scenario.read("a.map"),
              crlf(mainMap(c.newHeader, c.elevations, concat(concat({"m"}, c.section), {"x", "end"}))))
        << c.what;
  }
}

// Only a line that is exactly x or X counts, so "xx" is passed over. Without one, the section goes
// before the last line even if that is an elevation row: "m" and its codes then stand between d4
// and "01". A map that ends at its header gets "m" after the header. The number of code lines
// follows the height, so height 0 gives "m" alone whatever the width, and width 0 with height 2
// gives two empty code lines.
TEST(MapRewrite, NewSectionGoesBeforeTheFirstXLineOrElseBeforeTheLastLine) {
  const Lines elevations = {"01"};
  const struct {
    const char* what;
    Lines before;
    Lines after;
  } cases[] = {
      {"x", mainMap("2 1 0", elevations, {"a", "x", "b", "x"}),
       mainMap("2 1 2", elevations, {"a", "m", "\" ", "x", "b", "x"})},
      {"upper-case X", mainMap("2 1 0", elevations, {"X", "b"}), mainMap("2 1 2", elevations, {"m", "\" ", "X", "b"})},
      {"no x line", mainMap("2 1 0", elevations, {"a", "xx", "last"}),
       mainMap("2 1 2", elevations, {"a", "xx", "m", "\" ", "last"})},
      {"the last line is an elevation row", mainMap("2 1 0", elevations, {}),
       {"1", "2 1 2", "d2", "d3", "d4", "m", "\" ", "01"}},
      {"header only", {"1", "0 0 5"}, {"1", "0 0 5", "m"}},
      {"header only, negative height", {"1", "0 -4 5"}, {"1", "0 -4 5", "m"}},
      {"header only, a width no row bears out", {"1", "2147483647 0 5"}, {"1", "2147483647 0 5", "m"}},
      {"width 0", mainMap("0 2 5", {"", ""}, {"x"}), mainMap("0 2 5", {"", ""}, {"m", "", "", "x"})},
      {"height 0", {"1", "3 0 5", "d2", "d3", "x"}, {"1", "3 0 5", "d2", "d3", "m", "x"}},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    scenario.write("a.map", crlf(c.before));
    const RunResult result = scenario.run({}, "\n\n\n");
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(scenario.read("a.map"), crlf(c.after)) << c.what;
  }
}

TEST(MapRewrite, ExistingSectionIsOverwrittenInPlace) {
  // The old codes "#!" (3 + 1) come off the checksum, the new ones (2) go on.
  const struct {
    const char* what;
    Lines before;
    Lines after;
  } cases[] = {
      {"m", mainMap("2 1 100", {"01"}, {"m", "#!", "x", "end"}), mainMap("2 1 98", {"01"}, {"m", "\" ", "x", "end"})},
      // Bytes outside the codes and beyond the width count for nothing.
      {"M, odd old rows", mainMap("2 2 100", {"01", "00"}, {"M", "a\x1f_", "", "tail"}),
       mainMap("2 2 103", {"01", "00"}, {"M", "\" ", " !", "tail"})},
      {"section before the rows", {"1", "1 1 50", "M", "!", "d4", "0", "x"}, {"1", "1 1 49", "M", " ", "d4", "0", "x"}},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    scenario.write("a.map", crlf(c.before));
    // The first newline answers the maps prompt, and "y" agrees to overwrite the section already
    // there.
    const RunResult result = scenario.run({}, "\ny\n\n");
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(scenario.read("a.map"), crlf(c.after)) << c.what;
  }
}

// Only "m" and "x" in either case are markers, on both builds: an overlong
// form is no letter, and NUL or a soft hyphen is a character like any other.
// Taken for a marker, such a line asked the question and had the line after
// it overwritten, or took the section in front of it.
TEST(MapFile, LinesThatOnlyLookLikeMarkersAreNoMarkers) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the string. As a plain literal "m\0" would end at the NUL
  // and become a real marker, and "\0m" would become an empty line.
  const std::string lookAlikes[] = {
      "\xC1\xAD", "\xC1\x8D", "\xE0\x81\xAD", "m\0"s, "\0m"s, "m\xC2\xAD", "\xC2\xADM", "m\xE2\x80\x8B",
      "x\0"s, "\0X"s, "x\xC2\xAD", "\xC1\xB8",
  };
  for (const std::string& lookAlike : lookAlikes) {
    SCOPED_TRACE(testing::PrintToString(lookAlike));
    Scenario scenario;
    // The line "keep" stands where the first code row of a section would be, so a look-alike taken
    // for "m" would have it overwritten.
    scenario.write("a.map", crlf(mainMap("2 1 5", {"01"}, {lookAlike, "keep", "x"})));
    // The "Y" is there in case the question is wrongly asked: the overwrite would then go ahead
    // and show in the file as well as on the console.
    const RunResult result = scenario.run({}, "\nY\n\n\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("already contains embankments"), std::string::npos) << result.out;
    EXPECT_EQ(scenario.read("a.map"), crlf(mainMap("2 1 7", {"01"}, {lookAlike, "keep", "m", "\" ", "x"})));
  }
}

// The second run takes off the checksum the same sum that it adds again, so neither the header nor
// the section may change.
TEST(MapRewrite, ReprocessingAnUnchangedMapWritesTheSameBytes) {
  Scenario scenario;
  scenario.write("a.map", crlf(mainMap("4 3 1234", {"0123", "4567", "89ab"}, {"x", "end"})));
  ASSERT_EQ(scenario.run({}, "\n\n\n").status, 0);
  const std::string once = scenario.read("a.map");
  // Makes sure the first run did add a section. Without one, the second run would not exercise the
  // overwrite at all.
  ASSERT_NE(once.find("\r\nm\r\n"), std::string::npos);
  const RunResult again = scenario.run({}, "\nY\n\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(scenario.read("a.map"), once);
}

TEST(MapFile, ClassificationAndItsMessagesWithAndWithoutVerbose) {
  const struct {
    const char* what;
    std::string bytes;
    // These two texts are compared as part of the full transcript, so a verbose message that
    // appears without /V fails the case too. The parent's name is printed with its blanks, hence
    // the double spaces around parent.map.
    std::string always;   // on the console in any case
    std::string verbose;  // only with /V
    bool rewritten;
  } cases[] = {
      {"empty", "", "Map .\\a.map is empty! Skipping...\n", "", false},
      {"submap", "0\r\n  parent.map \r\nanything\r\n", "",
       "Map file .\\a.map is a submap of   parent.map  and was not processed.\n", false},
      {"corrupt: 01", "01\r\n2 1 0\r\n", "", "Map file .\\a.map contains corrupted data and was skipped.\n", false},
      {"corrupt: blank after", "1 \r\n2 1 0\r\n", "", "Map file .\\a.map contains corrupted data and was skipped.\n",
       false},
      {"corrupt: empty line 0", "\r\n2 1 0\r\n", "", "Map file .\\a.map contains corrupted data and was skipped.\n",
       false},
      {"main", crlf(mainMap("2 1 0", {"01"}, {"x"})), "", "", true},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"/v"}, std::vector<std::string>{"/V"}}) {
      // A fresh folder for each set of switches, since the main map is rewritten by its first run
      // and would raise the overwrite question in the next.
      Scenario scenario;
      scenario.write("a.map", c.bytes);
      const RunResult result = scenario.run(arguments, "\n\n\n");
      const bool verbose = !arguments.empty();
      EXPECT_EQ(result.status, 0) << c.what;
      EXPECT_EQ(result.out, transcript(arguments, 1, c.always + (verbose ? c.verbose : ""))) << c.what;
      EXPECT_EQ(scenario.read("a.map") != c.bytes, c.rewritten) << c.what;
    }
  }
}

// The result lists and the log, as the report shows them.
TEST(MapFile, ResultListsAndLogLines) {
  // One map of each kind: empty, submap, corrupt and main. The empty and the corrupt one share the
  // skipped list, which is why its count is 2.
  Scenario scenario;
  scenario.write("a.map", "");
  scenario.write("b.map", "0\r\nparent\r\n");
  scenario.write("c.map", "2\r\n");
  scenario.write("d.map", crlf(mainMap("2 1 0", {"01"}, {"x"})));
  const RunResult result = scenario.run({"/L"}, "\n\n\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string report = scenario.read("output.txt");
  const auto section = [&](const std::string& title, const std::string& entries) {
    // The blank line required right after the entries means that the list holds these entries and
    // no others.
    EXPECT_NE(report.find("\r\n" + title + "\r\n" + entries + "\r\n"), std::string::npos) << title << "\n" << report;
  };
  section("============= MAPS BERMIFIED: 1 ===============", ".\\d.map\r\n");
  section("============= SUBMAPS IGNORED: 1 ===============", ".\\b.map\r\n");
  EXPECT_NE(report.find("============= MAPS SKIPPED: 2 ===============\r\n"), std::string::npos);
  // The two skipped maps are looked up one by one, so their order in the list is left open.
  for (const char* entry : {"\r\n.\\a.map\r\n", "\r\n.\\c.map\r\n"}) EXPECT_NE(report.find(entry), std::string::npos);
  // These lines are in the log although the run has no /V, and the empty map's wording differs
  // from its console message.
  for (const char* logged : {"\r\nMap .\\a.map was empty and was not processed.\r\n",
                             "\r\nMap file .\\b.map is a submap of parent and was not processed.\r\n",
                             "\r\nMap file .\\c.map contains corrupted data and was skipped.\r\n"}) {
    EXPECT_NE(report.find(logged), std::string::npos) << logged;
  }
}

TEST(MapFile, FatalErrorsLeaveTheMapAsItWas) {
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty header field", crlf(mainMap("2  1 5", {"01"}, {"x"})), "ConversionError: \"\" is an invalid integer"},
      {"tab in the header", crlf(mainMap("2\t1 5", {"01"}, {"x"})), "ConversionError: \"2\t1\" is an invalid integer"},
      {"header of two fields", crlf(mainMap("2 1", {"01"}, {"x"})), "ConversionError: \"\" is an invalid integer"},
      {"G as an elevation", crlf(mainMap("2 1 5", {"0G"}, {"x"})), "ConversionError: \"$G\" is an invalid integer"},
      {"short row", crlf(mainMap("2 2 5", {"00", "0"}, {"x"})), "ConversionError: \"$\" is an invalid integer"},
      {"too few lines", "1\r\n2 1 5\r\nd2\r\nd3\r\n", "ListIndexError: List index (5) out of bounds"},
      {"negative width", crlf(mainMap("-2 1 5", {"01"}, {"x"})), "RangeError: Range check error"},
      {"negative height, positive width", crlf(mainMap("2 -1 5", {}, {"x"})), "RangeError: Range check error"},
      {"main map with only line 0", "1\r\n", "ListIndexError: List index (1) out of bounds"},
      {"submap with only line 0", "0", "ListIndexError: List index (1) out of bounds"},
      {"section too short", crlf(mainMap("2 2 5", {"00", "01"}, {"m", "  "})),
       "ListIndexError: List index (10) out of bounds"},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    scenario.write("a.map", c.bytes);
    const RunResult result = scenario.run({"/V"}, "\ny\n\n");
    EXPECT_EQ(result.status, 217) << c.what;
    // Only the start of the first line is compared, as an address follows the "$". The error
    // itself is on the second line.
    EXPECT_EQ(result.err.rfind("An unhandled exception occurred at $", 0), 0u) << c.what << "\n" << result.err;
    EXPECT_EQ(secondLine(result.err), c.error) << c.what;
    EXPECT_EQ(result.out.find("Finished processing files."), std::string::npos) << c.what;
    // Comparing the whole folder shows both that the map kept its bytes and that no temporary
    // stayed beside it.
    EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", c.bytes}})) << c.what;
  }
}

TEST(MapFile, SaveThatFailsPartWayLeavesTheMapAsItWas) {
  Scenario scenario;
  // Equal heights give codes of blanks and leave the checksum at 0, so the file grows by the
  // section alone: 3 bytes for "m" and 40 rows of 202, together 8083. With the limit at the old
  // size, the write gets well under way before it fails.
  const Lines rows(40, std::string(200, '7'));
  const std::string before = crlf(mainMap("200 40 0", rows, {"x"}));
  scenario.write("a.map", before);
  // The new file is larger than the old; the console output is far smaller.
  scenario.limitFileSize(static_cast<long>(before.size()));
  const RunResult result = scenario.run({}, "\n\n\n");
  EXPECT_EQ(result.status, 217);
  EXPECT_EQ(secondLine(result.err), "FileWriteError: Stream write error");
  EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", before}}));
}

}  // namespace
}  // namespace e2e
