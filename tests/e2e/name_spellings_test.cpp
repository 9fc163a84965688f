// Names an archive can carry that a Windows lookup takes for other names:
// the same name in another letter case, a short 8.3 alias of a long name, a
// name whose bytes are not UTF-8. Each file is read and saved under its own
// name or refused; no save deletes a file or writes under another name.
// (On a POSIX build they are simply different files.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fixtures/text_helpers.h"
#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A second map that differs from kMainMap, so that a save of one over the
// other shows.
constexpr std::string_view kOtherMap = "1\r\n3 1 5\r\nd2\r\nd3\r\nd4\r\n012\r\nx\r\n";

// What a run with no switches writes to each map alone.
std::string savedAlone(std::string_view map) {
  Scenario alone;
  alone.write("a.map", map);
  EXPECT_EQ(alone.run({}, "\n\n\n").status, 0);
  return alone.read("a.map");
}

struct Spelling {
  const char* what;
  std::map<std::string, std::string> files;  // the map names, as planted
  const char* folder;                        // a folder planted beside them, or nullptr
};

TEST(NameSpellings, EveryMapIsSavedUnderItsOwnNameBesideItsOtherSpellings) {
  const std::string main = std::string(kMainMap), other = std::string(kOtherMap);
  const Spelling spellings[] = {
      {"two letter cases", {{"A.map", main}, {"a.map", other}}, nullptr},
      {"a folder in another case", {{"A.map", main}}, "a.MAP"},
      {"a long name and a name like its short alias",
       {{"a_long_name_map_file.map", main}, {"A_LO~JAX.MAP", other}},
       nullptr},
  };
  const std::string savedMain = savedAlone(kMainMap), savedOther = savedAlone(kOtherMap);
  for (const Spelling& spelling : spellings) {
    SCOPED_TRACE(spelling.what);
    Scenario scenario;
    for (const auto& [name, bytes] : spelling.files) scenario.write(name, bytes);
    if (spelling.folder) fs::create_directory(scenario.path(spelling.folder));
    const RunResult result = scenario.run({}, "\n\n\n\n");
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : spelling.files) expected[name] = bytes == main ? savedMain : savedOther;
    std::map<std::string, std::string> found = scenario.files();
    found.erase("output.txt");
    EXPECT_EQ(found, expected);
    if (spelling.folder) {
      EXPECT_TRUE(fs::is_directory(scenario.path(spelling.folder)));
    }
  }
}

TEST(NameSpellings, AParameterFileIsPatchedUnderItsOwnNameBesideItsOtherCase) {
  Scenario scenario;
  scenario.write("P.pdt", pdtText());
  scenario.write("p.pdt", pdtText() + "one more line\r\n");
  const RunResult result = scenario.run({}, "\n\n\n\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(scenario.read("P.pdt"), patchedPdtText());
  EXPECT_EQ(scenario.read("p.pdt"), patchedPdtText() + "one more line\r\n");
}

// A backup of another letter case belongs to another file: this one's backup
// cannot be made, and the map stays as it was.
TEST(NameSpellings, ABackupNameTakenInAnotherCaseIsNoBackupOfThisFile) {
  Scenario scenario;
  scenario.write("A.map", kMainMap);
  scenario.write("a.map", kOtherMap);
  const RunResult result = scenario.run({"/B"}, "\n\n\n\n");
  EXPECT_EQ(scenario.read("A.map.bak"), kMainMap);
  if (testingWindowsBuild()) {
    EXPECT_NE(result.out.find("Could not back up file .\\a.map! Please check folder permissions."), std::string::npos)
        << result.out;
    EXPECT_EQ(scenario.read("a.map"), kOtherMap);
    EXPECT_FALSE(scenario.exists("a.map.bak"));
  } else {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scenario.read("a.map.bak"), kOtherMap);
  }
}

// Listed by Windows with U+FFFD for the byte, such a name would be read
// through a lookup that finds the file anyway and saved under the listed
// spelling, a new name; the file is refused before a byte is read.
TEST(NameSpellings, ANameThatIsNotUtf8IsRefusedOnWindowsAndKept) {
  const std::string name = "j\xff.map";
  Scenario scenario;
  scenario.write(name, kMainMap);
  const RunResult result = scenario.run({"/B"}, "\n\n\n");
  if (!testingWindowsBuild()) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scenario.read(name + ".bak"), kMainMap);
    return;
  }
  EXPECT_EQ(result.status, 217);
  EXPECT_EQ(secondLine(result.err),
            "FileOpenError: Unable to open file \".\\j\xef\xbf\xbd.map\": File name is not valid UTF-8");
  std::map<std::string, std::string> found = scenario.files();
  found.erase("output.txt");
  EXPECT_EQ(found, (std::map<std::string, std::string>{{name, std::string(kMainMap)}}));
}

// A map that cannot be replaced (immutable: even its owner may not rename
// over it) leaves nothing beside it after the failed save.
TEST(NameSpellings, AFailedSaveLeavesNoDebris) {
  Scenario scenario;
  scenario.write("a.map", kMainMap);
  const std::string path = scenario.path("a.map").string();
  if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system or user cannot make a file immutable";
  }
  const RunResult result = scenario.run({}, "\n\n\n");
  EXPECT_EQ(std::system(("chattr -i '" + path + "'").c_str()), 0);
  EXPECT_EQ(result.status, 217);
  EXPECT_TRUE(secondLine(result.err).starts_with("FileCreateError: Unable to create file \".\\a.map\": "))
      << result.err;
  std::map<std::string, std::string> found = scenario.files();
  found.erase("output.txt");
  EXPECT_EQ(found, (std::map<std::string, std::string>{{"a.map", std::string(kMainMap)}}));
}

}  // namespace
}  // namespace e2e
