#include "platform/link_kind.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(NamedLikeItsKind, ALinkLeadsOnlyToAFileWithItsOwnExtension) {
  const struct {
    std::string_view link, target;
    bool followed;
  } cases[] = {
      {".\\a.map", "real.map", true},
      {".\\a.map", "REAL.MAP", true},       // letter case aside
      {".\\q7.pdt", ".pdt", true},          // a name that is only the extension, as the scan finds it
      {".\\q7.pdt", "mission.pdt.bak", false},
      {".\\a.map", "output.txt", false},
      {".\\a.map", "a.pdt", false},
      {".\\a.map", "map", false},
      {".\\a.map", "amap", false},
      {"./x.dir/a", "b.dir", false},        // no extension of its own: a folder's dot does not count
  };
  for (const auto& c : cases) EXPECT_EQ(namedLikeItsKind(c.link, c.target), c.followed) << c.link << " -> " << c.target;
}

}  // namespace
}  // namespace platform
