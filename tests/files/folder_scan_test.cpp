/*
 * Checks the mask test on bare names, then the scan on real files. The fixture's temporary folder
 * is entered, so "." in a scan means that folder. Results carry the folder, a backslash and the
 * name in an unspecified order, so the tests sort them or compare one scan with another.
 */
#include "files/folder_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"

namespace {

// The star may stand for nothing, so ".map" matches, but the dot is literal and the mask must
// reach the name's end: "amap" and "a.map.bak" both fail.
TEST(FolderScan, MatchesTheWholeNameIgnoringCase) {
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"a.map", "*.map", true},     {"B.MAP", "*.map", true},     {"c.Map", "*.map", true},
      {".map", "*.map", true},      {"a.map.map", "*.map", true}, {"a.mapx", "*.map", false},
      {"a.map.bak", "*.map", false}, {"amap", "*.map", false},    {"map", "*.map", false},
      {"a.pdt.bak", "*.pdt", false}, {"x.PDT", "*.pdt", true},    {"a.ma", "*.map", false},
      {"\xc3\xa9t\xc3\xa9.map", "*.map", true},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Runs the scan inside a fresh folder, as the program does.
class ScanFolder : public ::testing::Test {
 protected:
  void touch(std::string_view name) const { folder_.write(name, "1"); }

  TempFolder folder_{/*enter=*/true};
};

TEST_F(ScanFolder, FindsEveryMatchingFileInItsOwnCaseWithThePrefix) {
  for (const char* name : {"a.map", "B.MAP", "c.Map", ".map", ".hidden.map", "locked.map", "\xc3\xa9t\xc3\xa9.map",
                           "a.mapx", "a.map.bak", "amap", "a.pdt.bak", "p.pdt"}) {
    touch(name);
  }
  fs::permissions("locked.map", fs::perms::owner_read);
  // A folder whose name fits the mask is not listed, and the scan does not descend to the matching
  // file inside it.
  fs::create_directory("x.map");
  touch("x.map/inner.map");

  std::vector<std::string> maps = scanFolder(".", "*.map");
  // Sorting compares bytes, so capitals come before small letters and the name starting with byte
  // C3 comes last.
  std::sort(maps.begin(), maps.end());
  EXPECT_EQ(maps, (std::vector<std::string>{".\\.hidden.map", ".\\.map", ".\\B.MAP", ".\\a.map", ".\\c.Map",
                                            ".\\locked.map", ".\\\xc3\xa9t\xc3\xa9.map"}));
  EXPECT_EQ(scanFolder(".", "*.pdt"), std::vector<std::string>{".\\p.pdt"});
}

TEST_F(ScanFolder, StripsTrailingSeparatorsFromTheFolder) {
  for (const char* name : {"z.map", "m.map", "a.map"}) touch(name);
  // The listing's order, whatever it is, is kept: the same folder scanned
  // three ways gives the same list.
  const std::vector<std::string> plain = scanFolder(".", "*.map");
  EXPECT_EQ(scanFolder(".\\", "*.map"), plain);
  EXPECT_EQ(scanFolder("./", "*.map"), plain);
  // Three empty lists would also be equal, so the count shows that the files were really found.
  ASSERT_EQ(plain.size(), 3u);
}

TEST(FolderScanMissing, AFolderThatCannotBeListedGivesNothing) {
  EXPECT_TRUE(scanFolder("no-such-folder-anywhere", "*.map").empty());
}

}  // namespace
