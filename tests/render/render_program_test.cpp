// The built bermifier-render, run as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_maps.h"

namespace {

using namespace render_test;

// Four by three hexes, no two of the same elevation and no embankment section, so the sides drawn
// are always the computed ones.
const std::string kMap = mainMap({"0123", "4567", "89AB"});

// The first line, without the CR that a Windows console line end adds.
std::string firstLine(const std::string& text) {
  // Without a line end find gives npos, and substr then takes the whole text.
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(RenderProgram, HelpAndVersionGoToStandardOutput) {
  // "/?" is how Windows users ask; no file can have that name there.
  for (const char* asked : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(asked);
    const ProgramRun help = runProgram(renderProgram(), {asked});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(firstLine(help.out), "Usage: bermifier-render MAP [-o OUT.svg] [--computed | --elevations] [--hex-size PIXELS]");
    EXPECT_EQ(help.err, "");
  }

  // The version is printed without a look at the map named after it: a missing file would
  // otherwise end the run with status 1.
  const ProgramRun version = runProgram(renderProgram(), {"--version", "no-such.map"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(firstLine(version.out), std::string("bermifier-render ") + BERMIFIER_TEST_VERSION);
  EXPECT_EQ(version.err, "");
}

TEST(RenderProgram, WrongUsageExitsWithTwo) {
  const std::filesystem::path folder = scratchFolder();
  const std::string map = (folder / "a.map").string();
  // The map exists and can be drawn, so each failure below comes from the arguments and not from
  // the file.
  writeFile(map, kMap);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // In the last row the output is the input itself. It is refused as wrong usage before anything
  // is written, which the comparison after the loop confirms.
  const Case cases[] = {
      {{}, "bermifier-render: no map or folder given"},
      {{"--computed"}, "bermifier-render: no map or folder given"},
      {{map, "--frobnicate"}, "bermifier-render: unknown option \"--frobnicate\""},
      {{map, "-x"}, "bermifier-render: unknown option \"-x\""},
      {{map, map}, "bermifier-render: one map or folder at a time: \"" + map + "\" is one too many"},
      {{map, "-o"}, "bermifier-render: option -o needs a file name"},
      {{map, "-o", map}, "bermifier-render: " + map + ": that is the map itself, which is never written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun run = runProgram(renderProgram(), c.arguments);
    EXPECT_EQ(run.status, 2);
    // The whole of standard error is compared: one message, then the hint, and nothing more.
    EXPECT_EQ(run.err, c.message + "\nTry \"bermifier-render --help\".\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(readFile(map), kMap);
}

// Status 1 means a map that cannot be read or drawn, status 2 wrong usage. A script can tell them
// apart, so keep the two values distinct.
TEST(RenderProgram, AMapThatCannotBeDrawnExitsWithOne) {
  const std::filesystem::path folder = scratchFolder();
  struct Case {
    std::string content;  // no file at all when "-"
    std::string message;
  };
  const Case cases[] = {
      {"0\r\nbig.map\r\n", "a submap of \"big.map\", not a main map"},
      {"2\r\n", "corrupt map: the first line is \"2\", not 1 (a main map)"},
      {"1\r\n4 3 x\r\n", "the header \"4 3 x\" is not width, height and checksum: \"x\" is an invalid integer"},
      {"1\r\n4 3 0\r\n", "short map: 3 rows of elevations end at line 10, the file has 2 lines"},
      {mainMap({"0123", "45", "89AB"}, {}), "bad elevations: line 9 has 2 elevations, the map is 4 hexes wide"},
      {mainMap({"0123", "4567", "89AB"}, {"    ", "    ", "   "}),
       "short embankment row: line 14 has 3 codes, the map is 4 hexes wide"},
      {mainMap({"0123", "4567", "89AB"}, {"    ", "   a", "    "}),
       "bad embankment code: line 13, character 4: \"a\" is outside \" \" to \"_\""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The number goes up here and is used again in the next statement, so m1.map belongs to m1.svg
    // and no case sees the output of an earlier one.
    const std::string map = (folder / ("m" + std::to_string(++index) + ".map")).string();
    const std::string out = (folder / ("m" + std::to_string(index) + ".svg")).string();
    writeFile(map, c.content);
    const ProgramRun run = runProgram(renderProgram(), {map, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "bermifier-render: " + map + ": " + c.message + "\n");
    // A failed run leaves no output behind, not even an empty or half-written file.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(readFile(map), c.content);
  }

  const std::string missing = (folder / "missing.map").string();
  const ProgramRun run = runProgram(renderProgram(), {missing});
  EXPECT_EQ(run.status, 1);
  // The system's own reason follows and differs between platforms, so only the start is compared;
  // the line count below makes sure that it is still a single line.
  EXPECT_EQ(run.err.rfind("bermifier-render: " + missing + ": cannot be read: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST(RenderProgram, DrawsToTheFileOrStandardOutputAndLeavesTheMapAlone) {
  const std::filesystem::path folder = scratchFolder();
  const std::string map = (folder / "a.map").string();
  writeFile(map, kMap);
  const std::string out = (folder / "a.svg").string();

  const ProgramRun toFile = runProgram(renderProgram(), {"-o", out, map});
  EXPECT_EQ(toFile.status, 0);
  // Joined so that one comparison shows both streams to be empty.
  EXPECT_EQ(toFile.out + toFile.err, "");
  const std::string svg = readFile(out);
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("a.map: no embankment section"), std::string::npos);

  const ProgramRun toOutput = runProgram(renderProgram(), {map});
  EXPECT_EQ(toOutput.status, 0);
  // The picture is the same byte for byte whether it goes to a file or to standard output, so no
  // path of the output may get into it.
  EXPECT_EQ(toOutput.out, svg);

  // As an output name "-" means standard output. The map has no section, so its codes are computed
  // with or without --computed, and the picture may not change.
  const ProgramRun dash = runProgram(renderProgram(), {map, "-o", "-", "--computed"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, svg);
  EXPECT_EQ(readFile(map), kMap);
}

// The title and the legend are drawn at their own size, so that a picture of
// small hexes stays readable: the picture is at least the legend's width.
TEST(RenderProgram, ASmallHexSizeKeepsTheTitleAndTheLegendReadable) {
  const std::filesystem::path folder = scratchFolder();
  const std::string map = (folder / "a.map").string();
  writeFile(map, kMap);
  // Four columns are narrower than the legend at both sizes, so the width stays at 560 either way.
  for (const char* size : {"2", "20"}) {
    SCOPED_TRACE(size);
    const ProgramRun run = runProgram(renderProgram(), {map, "--hex-size", size});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560\" ", 0), 0u)
        << run.out.substr(0, 120);
    // A viewBox as wide as the picture means that nothing is scaled, which keeps the text at its
    // own size.
    EXPECT_NE(run.out.find("viewBox=\"0 0 560 "), std::string::npos);
  }
}

TEST(RenderProgram, ElevationsOnlyDrawsTheHexesAndNoEmbankment) {
  const std::filesystem::path folder = scratchFolder();
  const std::string map = (folder / "a.map").string();
  writeFile(map, kMap);
  const ProgramRun drawn = runProgram(renderProgram(), {map});
  const ProgramRun bare = runProgram(renderProgram(), {map, "--elevations"});
  ASSERT_EQ(drawn.status, 0);
  ASSERT_EQ(bare.status, 0);
  // Counts how often the text occurs, starting each search one character after the last find.
  const auto placements = [](const std::string& svg, const std::string& id) {
    std::size_t found = 0;
    for (std::size_t at = svg.find(id); at != std::string::npos; at = svg.find(id, at + 1)) ++found;
    return found;
  };
  // One for each of the 4 * 3 hexes.
  EXPECT_EQ(placements(bare.out, "<use href=\"#h\""), 12u);
  // The closing quote is left out here, so that every id beginning with b is counted.
  EXPECT_EQ(placements(bare.out, "<use href=\"#b"), 0u) << bare.out;
  // Shows that the ordinary drawing does use such ids; without this, the zero above would also
  // hold if they were renamed.
  EXPECT_GT(placements(drawn.out, "<use href=\"#b"), 0u);
  EXPECT_NE(bare.out.find("a.map: elevations only; no embankment section"), std::string::npos);
  EXPECT_EQ(readFile(map), kMap);
}

TEST(RenderProgram, AMapPastWhatSvgViewersLoadPointsToTheAtlas) {
  const std::filesystem::path folder = scratchFolder();
  const std::string map = (folder / "big.map").string();
  const std::string row(1000, '0'), rough(1000, '1');
  std::vector<std::string> rows;
  // Rows of 0 below rows of 1: half the hexes hold embankments, two references each.
  for (int r = 0; r < 700; ++r) rows.push_back(r % 2 == 0 ? row : rough);
  writeFile(map, mainMap(rows));
  const ProgramRun run = runProgram(renderProgram(), {map, "-o", (folder / "big.svg").string()});
  EXPECT_EQ(run.status, 1);
  // 1000 * 700 hexes make 700000 references, and the 350000 lower ones add one more each: 1050000
  // in all. The message has to give these numbers and the way out, an atlas of the folder.
  EXPECT_EQ(run.err, "bermifier-render: " + map +
                         ": 1000 by 700 hexes make 1050000 SVG references (one a hex, one more for each with "
                         "embankments or outlined), more than SVG viewers follow (500000: rsvg-convert stops there, "
                         "at some 700 by 700 hexes without embankments, 500 by 500 with them); draw its folder as an "
                         "atlas instead: bermifier-render FOLDER -o atlas.html\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "big.svg"));

  // Exactly at the limit the picture is drawn.
  writeFile(map, mainMap(std::vector<std::string>(500, row)));
  const ProgramRun atLimit = runProgram(renderProgram(), {map, "-o", (folder / "big.svg").string()});
  EXPECT_EQ(atLimit.status, 0) << atLimit.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "big.svg"));
}

TEST(RenderProgram, AFolderGivesItsAtlasAndIsOnlyRead) {
  const std::filesystem::path folder = scratchFolder() / "scenario";
  std::filesystem::create_directories(folder);
  writeFile(folder / "a.map", kMap);
  writeFile(folder / "a.map.bak", kMap);
  // Too short for a campaign file, yet the atlas is made with status 0: a run that would stop is
  // something the page reports, not a failure of this program.
  writeFile(folder / "b.pdt", "short\r\n");
  const auto listing = [&folder] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Compared again after the atlas runs and after the refusals, to show that no file was added to
  // the folder or removed from it.
  const std::vector<std::string> before = listing();

  // Beside the folder and not in it, so that the listing stays the same.
  const std::string out = (folder.parent_path() / "atlas.html").string();
  const ProgramRun toFile = runProgram(renderProgram(), {folder.string(), "-o", out});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out + toFile.err, "");
  const std::string page = readFile(out);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<title>Folder atlas: scenario</title>"), std::string::npos);
  EXPECT_NE(page.find("first stop: stops the run: ListIndexError: List index (7) out of bounds"), std::string::npos);
  // The page also tells what the backup lying next to the map means for a run.
  EXPECT_NE(page.find("a.map.bak exists: /B skips the backup"), std::string::npos);
  // Piped standard output is no console: the page goes there.
  const ProgramRun toOutput = runProgram(renderProgram(), {folder.string()});
  EXPECT_EQ(toOutput.status, 0);
  // The page has to be the same each time and may not depend on where it is written.
  EXPECT_EQ(toOutput.out, page);
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(readFile(folder / "a.map"), kMap);

  // An output that is one of the files a run reads is refused, whatever name it goes by.
  for (const std::string name : {"a.map", "a.map.bak", "b.pdt", "./b.pdt"}) {
    SCOPED_TRACE(name);
    const std::string target = (folder / name).string();
    const ProgramRun refused = runProgram(renderProgram(), {folder.string(), "-o", target});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(": that is "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" of the folder, which is never written\n"), std::string::npos) << refused.err;
  }
  // After the refused runs the three files still hold the bytes written at the start.
  EXPECT_EQ(readFile(folder / "a.map"), kMap);
  EXPECT_EQ(readFile(folder / "a.map.bak"), kMap);
  EXPECT_EQ(readFile(folder / "b.pdt"), "short\r\n");
  EXPECT_EQ(listing(), before);
}

}  // namespace
