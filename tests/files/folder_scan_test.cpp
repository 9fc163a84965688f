#include "files/folder_scan.h"

#include <gtest/gtest.h>

namespace {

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
