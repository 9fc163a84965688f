// bermifier-render never writes over a file of the folder it reads, by
// whatever name the output is given.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_maps.h"

namespace {

using namespace render_test;
namespace fs = std::filesystem;

// Four hexes wide, three high, without an embankment section.
const std::string kMap = mainMap({"0123", "4567", "89AB"});

// A folder together with the bytes each of its files was written with, so that a later look can
// tell a changed file from an untouched one.
struct Scenario {
  fs::path folder;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

Scenario scenarioFolder() {
  // The folder lies one level below the scratch folder, which leaves room beside it for outputs
  // that are not part of it.
  Scenario scenario{scratchFolder() / "scenario", {}};
  fs::create_directories(scenario.folder);
  // The contents differ between most of the files, and each backup stands next to the file it
  // belongs to. The kinds cover maps, campaign files, their backups and the report.
  scenario.files = {{"crossing.map", kMap},     {"hills.map", kMap + "x\r\n"}, {"campaign.pdt", "short\r\n"},
                    {"crossing.map.bak", kMap}, {"campaign.pdt.bak", "old\r\n"}, {"output.txt", "report\r\n"}};
  for (const auto& [name, bytes] : scenario.files) writeFile(scenario.folder / name, bytes);
  return scenario;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator gives names in no fixed order; sorted, two listings can be compared.
  std::sort(names.begin(), names.end());
  return names;
}

// The listing catches files added, removed or renamed, the bytes catch those written over. The
// listing must have been taken before the run.
void expectUntouched(const Scenario& scenario, const std::vector<std::string>& before) {
  EXPECT_EQ(listing(scenario.folder), before);
  for (const auto& [name, bytes] : scenario.files) EXPECT_EQ(readFile(scenario.folder / name), bytes) << name;
}

// The outputs a run's files go by: their names in any letter case, a new
// name of their kinds, and the folder reached by another way.
std::vector<std::string> refusedOutputs(const fs::path& folder) {
  std::vector<std::string> names;
  // The names new.map, new.PDT and new.map.bak are of no existing file: their ending alone has
  // them refused, since a later run would take them for its own. HILLS.MAP is an existing file
  // only where the file system ignores case, and is refused everywhere.
  for (const char* name : {"hills.map", "HILLS.MAP", "Campaign.Pdt", "crossing.map.bak", "CROSSING.MAP.BAK",
                           "campaign.pdt.bak", "output.txt", "OUTPUT.TXT", "new.map", "new.PDT", "new.map.bak"}) {
    names.push_back((folder / name).string());
  }
  // The same file spelled with a step to the folder itself, which a plain comparison of path texts
  // would miss.
  names.push_back((folder / "." / "hills.map").string());
#ifdef _WIN32
  // Names the system shortens as it creates them.
  names.push_back((folder / "new.map.").string());
  names.push_back((folder / "new.pdt. .").string());
#endif
  names.push_back((folder.parent_path() / "scenario" / "output.txt").string());
  return names;
}

// The output has to be the last argument: the message is expected to begin with it, spelled as it
// was given and not as it resolves.
void expectRefused(const Scenario& scenario, const std::vector<std::string>& arguments) {
  SCOPED_TRACE(arguments.back());
  // Taken before the run, so that a file the run creates shows up as a difference.
  const std::vector<std::string> before = listing(scenario.folder);
  const ProgramRun run = runProgram(renderProgram(), arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message. What follows "that is " depends on the file and its kind and is left open.
  EXPECT_EQ(run.err.rfind("bermifier-render: " + arguments.back() + ": that is ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" of the folder, which is never written\n"), std::string::npos) << run.err;
  expectUntouched(scenario, before);
}

TEST(OutputRefusal, AMapsPictureNeverGoesOverAFileOfItsFolder) {
  const Scenario scenario = scenarioFolder();
  const std::string map = (scenario.folder / "crossing.map").string();
  for (const std::string& output : refusedOutputs(scenario.folder)) expectRefused(scenario, {map, "-o", output});
  // Hills.Map differs from hills.map in letter case alone; the message still has to tell that it
  // is a map.
  const ProgramRun kind = runProgram(renderProgram(), {map, "-o", (scenario.folder / "Hills.Map").string()});
  EXPECT_NE(kind.err.find(", a map of the folder"), std::string::npos) << kind.err;
}

TEST(OutputRefusal, AFoldersAtlasNeverGoesOverAFileOfIt) {
  const Scenario scenario = scenarioFolder();
  // The same names are refused when the folder itself is the input and an atlas would be drawn.
  for (const std::string& output : refusedOutputs(scenario.folder)) {
    expectRefused(scenario, {scenario.folder.string(), "-o", output});
  }
}

TEST(OutputRefusal, ANameOutsideTheFolderOrOfNoRunsKindIsWritten) {
  const Scenario scenario = scenarioFolder();
  const fs::path elsewhere = scenario.folder.parent_path() / "pictures";
  fs::create_directories(elsewhere);
  const std::string map = (scenario.folder / "crossing.map").string();
  // Named like a map, but in a folder no run of this one reads.
  const struct {
    std::vector<std::string> arguments;
    // The file that must exist after the run.
    fs::path written;
  } cases[] = {
      {{map, "-o", (elsewhere / "hills.map").string()}, elsewhere / "hills.map"},
      {{map, "-o", (scenario.folder / "crossing.svg").string()}, scenario.folder / "crossing.svg"},
      {{scenario.folder.string(), "-o", (elsewhere / "output.txt").string()}, elsewhere / "output.txt"},
      {{scenario.folder.string(), "-o", (scenario.folder / "atlas.html").string()}, scenario.folder / "atlas.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.string());
    const ProgramRun run = runProgram(renderProgram(), c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_regular_file(c.written));
  }
  // Only the old files' bytes are compared, not the listing: crossing.svg and atlas.html are
  // rightly new in the folder by now.
  for (const auto& [name, bytes] : scenario.files) EXPECT_EQ(readFile(scenario.folder / name), bytes) << name;
}

#ifndef _WIN32
// Links: an innocent name that leads to a file of the folder, and the
// folder itself reached through a link.
TEST(OutputRefusal, ThroughLinksToo) {
  const Scenario scenario = scenarioFolder();
  const fs::path elsewhere = scenario.folder.parent_path() / "pictures";
  fs::create_directories(elsewhere);
  // The link's own name and folder are harmless, so the output must be judged by the file it leads
  // to.
  fs::create_symlink(scenario.folder / "hills.map", elsewhere / "picture.svg");
  fs::create_symlink(scenario.folder / "output.txt", elsewhere / "report.svg");
  // A relative target is resolved from the folder that holds the link. It does not exist yet, so a
  // test for an existing file finds nothing, but writing through the link would create new.map in
  // the scenario.
  fs::create_symlink("../scenario/new.map", elsewhere / "dangling.svg");
  fs::create_directory_symlink(scenario.folder, elsewhere / "same");
  const std::string map = (scenario.folder / "crossing.map").string();
  for (const char* output : {"picture.svg", "report.svg", "dangling.svg", "same/campaign.pdt", "same/HILLS.map"}) {
    const std::string name = (elsewhere / output).string();
    expectRefused(scenario, {map, "-o", name});
    // Each link is tried with both kinds of input, a map and the folder.
    expectRefused(scenario, {scenario.folder.string(), "-o", name});
  }
  // A map given through a link is of the folder its link ends in too.
  fs::create_symlink(scenario.folder / "crossing.map", elsewhere / "crossing.map");
  // The map's given path lies in pictures, and x.map is new; the refusal has to come from the
  // folder where the map's link ends.
  expectRefused(scenario, {(elsewhere / "crossing.map").string(), "-o", (scenario.folder / "x.map").string()});
  // The dangling link's target must not have come into being.
  EXPECT_FALSE(fs::exists(scenario.folder / "new.map"));
}
#endif

}  // namespace
