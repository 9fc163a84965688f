#include "maps/embankments.h"

#include <gtest/gtest.h>

#include "fixtures/expect_fatal.h"

namespace {

using Rows = std::vector<std::string>;

MapHeader sizeOf(const Rows& rows) {
  return {rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()), 0};
}

// A main map whose elevation rows are `rows`, with other data before them.
LineList mapWith(const MapHeader& header, const Rows& rows) {
  LineList map = listOf({"1", std::to_string(header.width) + " " + std::to_string(header.height) + " 0"});
  for (std::int32_t i = 0; i < header.height + 2; ++i) append(map, "other " + std::to_string(i));
  insertAll(map, count(map), rows);
  append(map, "x");
  return map;
}

// The codes as the characters that the section will hold.
Rows codesFor(const Rows& elevations) {
  const MapHeader header = sizeOf(elevations);
  const EmbankmentGrid codes = computeEmbankments(decodeElevations(mapWith(header, elevations), header), header);
  Rows rows;
  for (std::int32_t r = 0; r < header.height; ++r) rows.emplace_back(codes.row(r));
  return rows;
}

TEST(ComputeEmbankments, SmallMapsMarkTheLowerHexOfEachPair) {
  const struct {
    Rows elevations;
    Rows codes;
  } cases[] = {
      {{"55", "55"}, {"  ", "  "}},
      {{"01"}, {"\" "}},             // up-right neighbour higher: 32+2
      {{"10"}, {" 0"}},              // down-left side faces the higher hex: 32+16
      {{"0F"}, {"\" "}},             // the size of the difference does not matter
      {{"010"}, {"\" @"}},           // from odd column 1, down-right is the same row: 32+32 on column 2
      {{"101"}, {" 4 "}},            // column 1 lower than both: 16 + 4
      {{"0", "1", "0"}, {"(", " ", "!"}},  // one column: down 8, up 1
      {{"111", "101", "111"}, {"   ", " _ ", "   "}},  // lower than all six: 95
      {{"aA", "Aa"}, {"  ", "  "}},  // either case of a digit
  };
  for (const auto& c : cases) EXPECT_EQ(codesFor(c.elevations), c.codes) << testing::PrintToString(c.elevations);
}

// Each side of an even and an odd hex, with only the neighbour across it
// raised: the hex gets that side's bit and nothing else, the neighbour none.
TEST(ComputeEmbankments, NeighbourAcrossEachSideForBothColumnParities) {
  struct Case {
    int column, row;
    int side;
    int neighbourColumn, neighbourRow;
  };
  const Case cases[] = {
      {2, 1, SideUp, 2, 0},       {2, 1, SideUpRight, 3, 1}, {2, 1, SideDownRight, 3, 2},
      {2, 1, SideDown, 2, 2},     {2, 1, SideDownLeft, 1, 2}, {2, 1, SideUpLeft, 1, 1},
      {1, 1, SideUp, 1, 0},       {1, 1, SideUpRight, 2, 0}, {1, 1, SideDownRight, 2, 1},
      {1, 1, SideDown, 1, 2},     {1, 1, SideDownLeft, 0, 1}, {1, 1, SideUpLeft, 0, 0},
  };
  for (const Case& c : cases) {
    Rows elevations = {"0000", "0000", "0000"};
    elevations[static_cast<std::size_t>(c.neighbourRow)][static_cast<std::size_t>(c.neighbourColumn)] = '1';
    const MapHeader header = sizeOf(elevations);
    const EmbankmentGrid codes = computeEmbankments(decodeElevations(mapWith(header, elevations), header), header);
    EXPECT_EQ(codes.at(c.column, c.row), kNoEmbankment + c.side) << c.column << "," << c.row << " side " << c.side;
    EXPECT_EQ(codes.at(c.neighbourColumn, c.neighbourRow), kNoEmbankment);
  }
}

TEST(DecodeElevations, CharactersBeyondTheWidthAreNotRead) {
  const MapHeader header{2, 1, 0};
  const ElevationGrid grid = decodeElevations(mapWith(header, {"aFG z"}), header);
  EXPECT_EQ(grid.at(0, 0), 10);
  EXPECT_EQ(grid.at(1, 0), 15);
}

TEST(DecodeElevations, TheFirstBadCharacterInReadingOrderNamesTheError) {
  const struct {
    Rows rows;
    std::string text;
  } cases[] = {
      {{"0G", "00"}, "$G"},
      {{"0 ", "00"}, "$ "},
      {{"00", "G0"}, "$G"},
      {{"0", "00"}, "$"},       // a short row: nothing follows the "$"
      {{"", "00"}, "$"},
      {{"00", "0G", "0"}, "$G"},  // a bad digit before a later short row
      {{"G", "00"}, "$G"},      // and within the short row itself
      {{"0", "GG"}, "$"},       // a short row before a later bad digit
      {{"00", "0\r"}, "$\r"},  // a line end inside a row is no digit either
      {{"0\n", "00"}, "$\n"},
  };
  for (const auto& c : cases) {
    const MapHeader header{2, static_cast<std::int32_t>(c.rows.size()), 0};
    EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith(header, c.rows), header); }, ErrorKind::ConversionError,
                            "\"" + c.text + "\" is an invalid integer"))
        << testing::PrintToString(c.rows);
  }
}

TEST(DecodeElevations, MissingLinesGiveTheFirstPositionNotThere) {
  const MapHeader header{2, 2, 0};  // rows are lines 6 and 7
  const Rows lines = allLines(mapWith(header, {"00", "00"}));
  LineList map = listOf(Rows(lines.begin(), lines.begin() + 7));
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(map, header); }, ErrorKind::ListIndexError,
                          "List index (7) out of bounds"));
  map = listOf(Rows(lines.begin(), lines.begin() + 3));
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(map, header); }, ErrorKind::ListIndexError,
                          "List index (6) out of bounds"));
}

// A header may claim far more than the file holds: the error comes from the
// file's own lines, before anything is sized from the claim.
TEST(DecodeElevations, HeadersThatLie) {
  const MapHeader tall{1, 2147483647, 0};
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith({1, 1, 0}, {"0"}), tall); }, ErrorKind::ListIndexError,
                          "List index (2147483651) out of bounds"));
  const MapHeader wide{2147483647, 1, 0};
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith(wide, {"0123"}), wide); }, ErrorKind::ConversionError,
                          "\"$\" is an invalid integer"));
  // No rows: a width that no row bears out sizes nothing.
  const MapHeader flat{2147483647, 0, 0};
  EXPECT_TRUE(computeEmbankments(decodeElevations(mapWith({1, 1, 0}, {"0"}), flat), flat).cells.empty());
  const MapHeader both{65536, 65536, 0};
  LineList map = mapWith({1, 1, 0}, {"0"});
  while (count(map) < 65536 * 2 + 4) append(map, "0");
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(map, both); }, ErrorKind::ConversionError,
                          "\"$\" is an invalid integer"));
}

TEST(DecodeElevations, NegativeSizes) {
  const std::string range = "Range check error";
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith({1, 1, 0}, {"0"}), {-1, 1, 0}); }, ErrorKind::RangeError,
                          range));
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith({1, 1, 0}, {"0"}), {-1, 0, 0}); }, ErrorKind::RangeError,
                          range));
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith({1, 1, 0}, {"0"}), {3, -2, 0}); }, ErrorKind::RangeError,
                          range));
  // Missing lines are found before the size is checked.
  EXPECT_TRUE(raisesFatal([&] { decodeElevations(mapWith({1, 1, 0}, {"0"}), {-1, 5, 0}); }, ErrorKind::ListIndexError,
                          "List index (9) out of bounds"));
  // No cell at all is no error.
  const MapHeader none{0, -2, 0};
  EXPECT_TRUE(computeEmbankments(decodeElevations(mapWith({1, 1, 0}, {"0"}), none), none).cells.empty());
}

}  // namespace

namespace {

// The three directions in which each adjacent pair is examined once, from the
// hex on its left or upper side.
enum class Direction { UpR, DnR, Dn };

struct Step {
  std::int32_t columnOffset;
  std::int32_t rowOffsetEven;
  std::int32_t rowOffsetOdd;
  int examiningBit;
  int neighbourBit;
};

// Even columns sit half a hex lower than the odd columns beside them.
constexpr Step stepOf(Direction direction) {
  switch (direction) {
    case Direction::UpR: return {1, 0, -1, SideUpRight, SideDownLeft};
    case Direction::DnR: return {1, 1, 0, SideDownRight, SideUpLeft};
    case Direction::Dn: return {0, 1, 1, SideDown, SideUp};
  }
  return {0, 0, 0, 0, 0};
}

// Compares hex (column, row) with its neighbour in direction and marks the
// lower of the two with the bit of its side that faces the other.
void compareWithNeighbour(const ElevationGrid& elevations, EmbankmentGrid& codes, std::int32_t column,
                          std::int32_t row, Direction direction, bool oddColumn) {
  const Step step = stepOf(direction);
  const std::int32_t nc = column + step.columnOffset;
  const std::int32_t nr = row + (oddColumn ? step.rowOffsetOdd : step.rowOffsetEven);
  if (nc < 0 || nc >= elevations.width || nr < 0 || nr >= elevations.height) return;
  const int here = elevations.at(column, row);
  const int there = elevations.at(nc, nr);
  if (there > here) {
    codes.add(column, row, step.examiningBit);
  } else if (there < here) {
    codes.add(nc, nr, step.neighbourBit);
  }
}

// Every pair compared once, from its left or upper hex, as the three forward
// directions give them: the codes that the whole-map computation must match.
EmbankmentGrid pairwiseCodes(const ElevationGrid& elevations, const MapHeader& header) {
  EmbankmentGrid codes;
  codes.width = header.width;
  codes.height = header.height;
  for (std::int32_t r = 0; r < header.height; ++r) {
    codes.cells += std::string(static_cast<std::size_t>(header.width), static_cast<char>(kNoEmbankment)) + "\r\n";
  }
  for (std::int32_t r = 0; r < header.height; ++r) {
    for (std::int32_t c = 0; c < header.width; ++c) {
      if (c < header.width - 1) {
        compareWithNeighbour(elevations, codes, c, r, Direction::UpR, c % 2 != 0);
        compareWithNeighbour(elevations, codes, c, r, Direction::DnR, c % 2 != 0);
      }
      compareWithNeighbour(elevations, codes, c, r, Direction::Dn, c % 2 != 0);
    }
  }
  return codes;
}

TEST(ComputeEmbankments, MatchesThePairwiseComparisonOnRandomMaps) {
  std::uint32_t seed = 12345;
  const auto nextDigit = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return "0123456789abcdefFEDCBA"[(seed >> 16) % 22];
  };
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 2}, {7, 1}, {1, 7}, {2, 2}, {3, 5}, {8, 3}, {9, 9}, {40, 17}};
  for (const auto& [width, height] : sizes) {
    for (int round = 0; round < 20; ++round) {
      Rows rows(static_cast<std::size_t>(height));
      for (std::string& row : rows) {
        for (int c = 0; c < width; ++c) row += nextDigit();
      }
      const MapHeader header{width, height, 0};
      const ElevationGrid elevations = decodeElevations(mapWith(header, rows), header);
      EXPECT_EQ(computeEmbankments(elevations, header).cells, pairwiseCodes(elevations, header).cells)
          << testing::PrintToString(rows);
    }
  }
}

}  // namespace
