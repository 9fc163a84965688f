#include "pdt/pdt_patch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/line_list.h"
#include "fixtures/expect_fatal.h"
#include "fixtures/temp_folder.h"
#include "session/run_state.h"

namespace {

// What the patch does to each of its lines, as the run then applies it.
TEST(PlanPdtPatch, EachLinePatchedAlreadyZeroOrOutOfReach) {
  const std::string twelve = "1 2 3 4 5 6 7 8 9 10 11 12";
  const struct {
    std::string line;
    // Zero is judged by its text: "00" is still patched and becomes "0", while a plain "0" is left
    // alone with the spaces around it.
    PdtLineChange change;
    // Only spaces divide words: twelve plus "7 14" counts 14, while the row joined by tabs counts
    // as 1 and so has no thirteenth word.
    int words;
    std::string patched;
  } cases[] = {
      {twelve + " 7 14", PdtLineChange::Patched, 14, twelve + " 0 14"},
      {twelve + " 00", PdtLineChange::Patched, 13, twelve + " 0"},
      {twelve + " 0", PdtLineChange::AlreadyZero, 13, twelve + " 0"},
      {"  " + twelve + "  0  ", PdtLineChange::AlreadyZero, 13, "  " + twelve + "  0  "},
      {twelve, PdtLineChange::NoSuchWord, 12, twelve},
      {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13", PdtLineChange::NoSuchWord, 1,
       "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13"},
      {"", PdtLineChange::NoSuchWord, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Eighteen lines put index 16 within the list, with one more line after it.
    std::vector<std::string> lines(18, "other");
    for (const int index : {7, 8, 9, 16}) lines[static_cast<std::size_t>(index)] = c.line;
    LineList list = listOf(lines);
    const std::vector<PdtLinePatch> patch = planPdtPatch(list);
    ASSERT_EQ(patch.size(), 4u);
    for (const PdtLinePatch& line : patch) {
      EXPECT_EQ(line.change, c.change);
      EXPECT_EQ(line.words, c.words);
      EXPECT_EQ(line.patched, c.patched);
    }
    applyPdtPatch(list, patch);
    for (const int index : {7, 8, 9, 16}) EXPECT_EQ(get(list, index), c.patched);
    // Index 10 lies in the gap between 9 and 16, so a patch that ran on past 9 would show here.
    EXPECT_EQ(get(list, 10), "other");
  }
  // Sixteen lines end at index 15, so 7, 8 and 9 are found and 16 is the first to fail.
  EXPECT_TRUE(raisesFatal([] { planPdtPatch(listOf(std::vector<std::string>(16, "x"))); }, ErrorKind::ListIndexError,
                          "List index (16) out of bounds"));
}

TEST(ReplaceWord, OnlySpacesSeparateAndEveryOtherByteStays) {
  const struct {
    const char* line;
    // Counted from 1: word 2 of "a b c" is b, which gives "a -17 c".
    int word;
    std::int32_t value;
    // A tab is part of a word. "m\tx\ty" is replaced as a whole, and "a\tb" counts once, which
    // makes n the thirteenth word of its line.
    const char* expected;
  } cases[] = {
      {"a b c d e f g h i j k l m n o", 13, 0, "a b c d e f g h i j k l 0 n o"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 250 14", 13, 0, "1 2 3 4 5 6 7 8 9 10 11 12 0 14"},
      {"   a b c d e f g h i j k l m", 13, 0, "   a b c d e f g h i j k l 0"},
      {"a  b   c d e f g h i j k l  m  n", 13, 0, "a  b   c d e f g h i j k l  0  n"},
      {"a b c d e f g h i j k l m   ", 13, 0, "a b c d e f g h i j k l 0   "},
      {"a b c d e f g h i j k l m\tx\ty n", 13, 0, "a b c d e f g h i j k l 0 n"},
      {"a\tb c d e f g h i j k l m n", 13, 0, "a\tb c d e f g h i j k l m 0"},
      {"a b c", 2, -17, "a -17 c"},
      {"a b c", 1, 2147483647, "2147483647 b c"},
      // Without the word the line comes back as it was.
      {"a b c d e f g h i j k l", 13, 0, "a b c d e f g h i j k l"},
      {"a b c d e f g h i j k l      ", 13, 0, "a b c d e f g h i j k l      "},
      {"", 13, 0, ""},
      {"     ", 13, 0, "     "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceWord(c.line, c.word, c.value), c.expected) << '"' << c.line << "\" word " << c.word;
  }
}

}  // namespace

namespace {

// Every test patches the one file "a.pdt" of its own folder.
class PatchPdtFile : public ::testing::Test {
 protected:
  std::string name() const { return folder_.name("a.pdt"); }
  void write(std::string_view bytes) const { folder_.write("a.pdt", bytes); }
  std::string read() const { return folder_.read("a.pdt"); }

  TempFolder folder_;
};

// Line i is "l<i> 2 3 ... 12 <word13> 14".
std::string numberedLine(int i, std::string_view word13, std::string_view lineEnd) {
  std::string line = "l";
  // The index in the first word makes each line different, so lines lost or swapped show up in the
  // comparison.
  line += std::to_string(i);
  line += " 2 3 4 5 6 7 8 9 10 11 12 ";
  line += word13;
  line += " 14";
  line += lineEnd;
  return line;
}

std::string numberedLines(int count, std::string_view lineEnd) {
  // Stays empty for a count of 0, which gives the short-file test its empty file.
  std::string text;
  for (int i = 0; i < count; ++i) text += numberedLine(i, "13", lineEnd);
  return text;
}

TEST_F(PatchPdtFile, PatchesLinesSevenToNineAndSixteenOnly) {
  write(numberedLines(18, "\n"));
  RunState run;
  patchPdtFile(run, name());
  std::string expected;
  for (int i = 0; i < 18; ++i) {
    const bool patched = i == 7 || i == 8 || i == 9 || i == 16;
    // The file went in with bare line feeds, yet each line is expected back with CR LF, the
    // unpatched ones too.
    expected += numberedLine(i, patched ? "0" : "13", "\r\n");
  }
  EXPECT_EQ(read(), expected);
  EXPECT_EQ(run.log.text, "PDT file " + name() + " successfully processed.\r\n");
}

// The first index the file does not reach is the one named, and nothing of
// the file is written.
TEST_F(PatchPdtFile, AShortFileFailsAtItsFirstMissingLineAndStaysAsItWas) {
  const struct {
    int lines;
    // Ten lines reach index 9, so 7, 8 and 9 are there and 16 is named; eight lines reach index 7,
    // so 8 is named.
    int failingIndex;
  } cases[] = {{0, 7}, {7, 7}, {8, 8}, {9, 9}, {10, 16}, {16, 16}};
  for (const auto& c : cases) {
    const std::string bytes = numberedLines(c.lines, "\n");
    write(bytes);
    // A new state for each row, so the empty log checked below belongs to this run alone.
    RunState run;
    EXPECT_TRUE(raisesFatal([&] { patchPdtFile(run, name()); }, ErrorKind::ListIndexError,
                            "List index (" + std::to_string(c.failingIndex) + ") out of bounds"))
        << c.lines << " lines";
    EXPECT_EQ(read(), bytes) << c.lines << " lines";
    EXPECT_EQ(run.log.text, "") << c.lines << " lines";
  }
}

}  // namespace
