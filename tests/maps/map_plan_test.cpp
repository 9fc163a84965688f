#include "maps/map_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/expect_fatal.h"
#include "maps/map_rewrite.h"

namespace {

// A main map of those elevation rows, with a section of those rows after its
// "m" line when any are given.
LineList mapOf(const std::vector<std::string>& rows, const std::vector<std::string>& section = {}) {
  const std::string height = std::to_string(rows.size());
  std::vector<std::string> lines = {"1", std::to_string(rows.empty() ? 0 : rows[0].size()) + " " + height + " 0"};
  for (std::size_t i = 0; i < rows.size() + 2; ++i) lines.push_back("other");
  lines.insert(lines.end(), rows.begin(), rows.end());
  if (!section.empty()) {
    lines.push_back("m");
    lines.insert(lines.end(), section.begin(), section.end());
  }
  lines.push_back("x");
  return listOf(lines);
}

TEST(PlanMap, TheStepAndWhetherTheQuestionDecides) {
  const struct {
    LineList map;
    MapStep step;
    bool asks;
  } cases[] = {
      {listOf({}), MapStep::SkipEmpty, false},
      {listOf({"0", "big.map"}), MapStep::IgnoreSubmap, false},
      {listOf({"2", "4 4 0"}), MapStep::SkipCorrupt, false},
      {mapOf({"01"}), MapStep::Process, false},
      {mapOf({"01"}, {"  "}), MapStep::Process, true},
  };
  for (const auto& c : cases) {
    const MapPlan plan = planMap(c.map);
    EXPECT_EQ(plan.step, c.step);
    EXPECT_EQ(plan.asks(), c.asks);
    // Only a main map that is asked about can be left alone by the answer.
    EXPECT_EQ(isRewritten(plan, false), c.step == MapStep::Process && !c.asks);
    EXPECT_EQ(isRewritten(plan, true), c.step == MapStep::Process);
  }
  // A main map fails at its header before anything is asked.
  EXPECT_TRUE(raisesFatal([] { planMap(listOf({"1", "4 x 0"})); }, ErrorKind::ConversionError,
                          "\"x\" is an invalid integer"));
  EXPECT_TRUE(raisesFatal([] { planMap(listOf({"1"})); }, ErrorKind::ListIndexError, "List index (1) out of bounds"));
}

// The stale hexes are exactly the bytes the rewrite changes within the grid.
TEST(FindStaleHexes, WhereTheRewriteChangesACode) {
  const struct {
    std::vector<std::string> section;  // for the flat 3 by 2 grid, whose codes are all " "
    std::vector<std::size_t> hexes;
    std::vector<std::int16_t> codes;
  } cases[] = {
      {{"   ", "   "}, {}, {}},
      {{"   x", "   "}, {}, {}},  // past the grid: not a hex
      {{" ! ", "  ~"}, {1, 5}, {'!', '~'}},
      {{"  ", "   "}, {2}, {-1}},               // a short row
      {{"\x1f  ", "   "}, {0}, {0x1f}},         // a byte below the codes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section[0]);
    LineList map = mapOf({"000", "000"}, c.section);
    const MapPlan plan = planMap(map);
    const EmbankmentGrid codes = computeSection(map, plan.layout.header);
    const StaleHexes stale = findStaleHexes(map, plan.layout.sectionLine, codes);
    EXPECT_EQ(stale.hexes, c.hexes);
    EXPECT_EQ(stale.codes, c.codes);
    writeSection(map, plan.layout.header, plan.layout.sectionLine, codes);
    for (std::int32_t r = 0; r < 2; ++r) EXPECT_EQ(get(map, plan.layout.sectionLine + 1 + r), "   ");
  }
  // Rows missing at the end of the file: every hex of them.
  const LineList cut = listOf({"1", "2 2 0", "a", "b", "c", "d", "00", "00", "m", "  "});
  const MapPlan plan = planMap(cut);
  const StaleHexes stale = findStaleHexes(cut, plan.layout.sectionLine, computeSection(cut, plan.layout.header));
  EXPECT_EQ(stale.hexes, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(stale.codes, (std::vector<std::int16_t>{-1, -1}));
}

}  // namespace
