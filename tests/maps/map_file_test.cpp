#include "maps/map_file.h"

#include <gtest/gtest.h>

#include "fixtures/expect_fatal.h"

namespace {

TEST(ClassifyMap, ByLineZeroExactly) {
  const struct {
    std::string line;
    MapKind kind;
  } cases[] = {
      {"1", MapKind::Main}, {"0", MapKind::Submap}, {"", MapKind::Corrupt},   {" 1", MapKind::Corrupt},
      {"1 ", MapKind::Corrupt}, {"01", MapKind::Corrupt}, {"2", MapKind::Corrupt}, {"1\t", MapKind::Corrupt},
  };
  for (const auto& c : cases) {
    const LineList map = listOf({c.line, "whatever"});
    EXPECT_EQ(classifyMap(map), c.kind) << testing::PrintToString(c.line);
  }
}

// Signs and "$" for hexadecimal are accepted, so "$C" gives 12, while a leading zero stays
// decimal. Whatever follows the space after the third field is ignored.
TEST(ReadMapHeader, FieldsCutAtEverySpace) {
  const struct {
    std::string line;
    MapHeader header;
  } cases[] = {
      {"12 10 345", {12, 10, 345}},
      {"$C +10 -5", {12, 10, -5}},
      {"012 010 0345 99", {12, 10, 345}},
      {"12 10 345 ", {12, 10, 345}},
      {"12 10 345 junk", {12, 10, 345}},
  };
  for (const auto& c : cases) {
    const MapHeader header = readMapHeader(c.line);
    EXPECT_EQ(header.width, c.header.width) << c.line;
    EXPECT_EQ(header.height, c.header.height) << c.line;
    EXPECT_EQ(header.checksum, c.header.checksum) << c.line;
  }
}

// Fields are converted from left to right. Two spaces in a row enclose an empty field, and a
// missing field also counts as empty; a tab does not separate, so it stays in the reported text.
TEST(ReadMapHeader, TheFirstFieldThatFailsNamesItsText) {
  const struct {
    std::string line;
    std::string failing;
  } cases[] = {
      {"12  10 345", ""},  {" 12 10 345", ""},  {"12 10", ""},      {"", ""},
      {"12\t10 345", "12\t10"}, {"a b c", "a"}, {"12 b c", "b"}, {"12 10 c", "c"},
      {"12 10 345\t", "345\t"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(raisesFatal([&] { readMapHeader(c.line); }, ErrorKind::ConversionError,
                            "\"" + c.failing + "\" is an invalid integer"))
        << testing::PrintToString(c.line);
  }
}

}  // namespace
