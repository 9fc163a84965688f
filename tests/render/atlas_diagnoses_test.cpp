// What the atlas says of a folder, as the built program writes it: where a
// map stops a run, a section's codes as they are, what the patch does line
// by line, counts in the right number, and names that never look alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_maps.h"

namespace {

using namespace render_test;
namespace fs = std::filesystem;

// The page of a folder holding these files, as the page's text has it.
std::string atlasOf(const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path folder = scratchFolder() / "scenario";
  fs::create_directories(folder);
  // u8path takes the name as UTF-8; a plain path would read it in the active code page on Windows.
  for (const auto& [name, bytes] : files) writeFile(folder / fs::u8path(name), bytes);
  // The page goes beside the folder, not into it, so that it is not among the files being
  // described.
  const std::string out = (folder.parent_path() / "atlas.html").string();
  const ProgramRun run = runProgram(renderProgram(), {folder.string(), "-o", out});
  // Not an ASSERT, which needs a function returning void. Status 0 is expected even where the page
  // reports that a run would stop.
  EXPECT_EQ(run.status, 0) << run.err;
  return readFile(out);
}

// A parameter file whose lines 8, 9, 10 and 17 (as an editor counts) are `patched`.
std::string pdtWith(const std::string& patched) {
  std::string text;
  for (int line = 0; line < 18; ++line) {
    text += (line == 7 || line == 8 || line == 9 || line == 16 ? patched : "other line") + std::string("\r\n");
  }
  return text;
}

// The page's text, without the break opportunities it puts into names.
void expectSays(const std::string& page, const std::string& text) {
  std::string said = page;
  // The search goes on from the same position, since erasing moves the following text there.
  for (std::size_t at = said.find("<wbr>"); at != std::string::npos; at = said.find("<wbr>", at)) said.erase(at, 5);
  EXPECT_NE(said.find(text), std::string::npos) << text;
}

TEST(AtlasDiagnoses, AMapThatStopsTheRunSaysWhereAndShowsWhatCanBeRead) {
  // G is the third character of the second row, so "0123" is the only row before the fault and the
  // drawing is 4 wide and 1 high.
  const std::string page = atlasOf({{"a.map", mainMap({"0123", "45G7", "89AB"})}});
  expectSays(page, "first stop: stops the run: ConversionError: &quot;$G&quot; is an invalid integer (line 9, "
                   "character 3: &quot;G&quot; is not an elevation (0-9, A-F); the first row, whole, is drawn)");
  // The one whole row before the fault is drawn.
  expectSays(page, "data-width=\"4\" data-height=\"1\"");

  const std::string header = atlasOf({{"h.map", "1\r\n4 x 0\r\n"}});
  expectSays(header, "ConversionError: &quot;x&quot; is an invalid integer (line 2: the header &quot;4 x 0&quot; is "
                     "not width, height and checksum)");
  const std::string section = atlasOf({{"s.map", "1\r\n2 2 0\r\na\r\nb\r\nc\r\nd\r\n00\r\n00\r\nm\r\n  \r\n"}});
  expectSays(section, "(the embankment section at line 9 needs 2 rows, the file has 10 lines)");
}

TEST(AtlasDiagnoses, SectionCodesOutsideTheRangeAreSaidAsTheyAre) {
  // Row 0 has a character above "_" in column 1. Row 1 is a single space, so column 1 lies past
  // its end.
  const std::string page = atlasOf({{"a.map", mainMap({"000", "000"}, {" ~ ", " "})}});
  expectSays(page, "column 1, row 0: the section has &quot;~&quot;, which is no code (outside &quot; &quot; to "
                   "&quot;_&quot;), a run writes &quot; &quot; (no embankment)");
  expectSays(page, "column 1, row 1: the section has no code (its row ends before this hex), a run writes &quot; "
                   "&quot; (no embankment)");
}

TEST(AtlasDiagnoses, TheParameterFileWordingSaysWhatTheRunDoes) {
  // Twelve words, so that what a row appends begins at word 13: 7 is set to 0, and 0 is left
  // alone. The tab row counts as one word. A file that cannot be patched shares the outcome
  // already-patched, and only the wording tells the two apart.
  const std::string words12 = "1 2 3 4 5 6 7 8 9 10 11 12";
  const struct {
    std::string line;
    std::string said;
    std::string outcome;
  } cases[] = {
      {words12 + " 7 14", "patched: word 13 set to 0 on lines 8, 9, 10 and 17", "patched"},
      {words12 + " 0 14", "unchanged: word 13 already 0 on lines 8, 9, 10 and 17", "already-patched"},
      {words12,
       "unchanged, the patch cannot apply: line 8 has 12 words, line 9 has 12 words, line 10 has 12 words, line 17 "
       "has 12 words: no word 13 to patch (only spaces separate words)",
       "already-patched"},
      {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13",
       "unchanged, the patch cannot apply: line 8 has 1 word, line 9 has 1 word, line 10 has 1 word, line 17 has 1 "
       "word: no word 13 to patch (only spaces separate words)",
       "already-patched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string page = atlasOf({{"c.pdt", pdtWith(c.line)}});
    expectSays(page, "data-outcome=\"" + c.outcome + "\"");
    expectSays(page, c.said);
  }
  const std::string shortFile = atlasOf({{"c.pdt", "one\r\ntwo\r\n"}});
  expectSays(shortFile, "ListIndexError: List index (7) out of bounds (the patch reaches line 17 (it sets word 13 "
                        "of lines 8, 9, 10 and 17), the file has 2 lines)");
}

TEST(AtlasDiagnoses, CountsInTheRightNumberAndAnEmptyFolderSaidSo) {
  // a.map has no section and gets one, b.map has a blank section on ground that goes from 0 to 1
  // and so is stale, s.map starts with 0 and is a submap, and c.pdt has a word 13 to clear.
  const std::string one = atlasOf({{"a.map", mainMap({"01"})},
                                   {"b.map", mainMap({"01"}, {"  "})},
                                   {"s.map", "0\r\na.map\r\n"},
                                   {"c.pdt", pdtWith("1 2 3 4 5 6 7 8 9 10 11 12 13")}});
  expectSays(one, "1 map gets a section, 1 is asked about (1 of them stale), 0 skipped, 1 submap ignored, 1 "
                  "parameter file patched, 0 left unchanged. It runs to the end.");
  // Parameter files come after every map.
  const std::string stops = atlasOf({{"a.map", "1\r\n"}, {"c.pdt", pdtWith("1")}});
  // a.map ends after its first line and stops the run, so c.pdt is the one file not reached.
  expectSays(stops, "files before it stay written, 1 after it is not reached.");
  const std::string many = atlasOf({{"a.map", mainMap({"01"})}, {"b.map", mainMap({"01"})}});
  expectSays(many, "2 maps get a section, 0 are asked about");

  const std::string empty = atlasOf({{"notes.txt", "nothing here\r\n"}});
  expectSays(empty, "This folder holds no map (*.map) and no parameter file (*.pdt): a run here processes nothing.");
}

TEST(AtlasDiagnoses, NamesAreEscapedSoThatTwoNeverLookAlike) {
  // The first name begins with the character U+202E itself, the second spells out the markup of
  // its escaped form. The page escapes the ampersands of the second once more, so the two stay
  // apart.
  std::vector<std::pair<std::string, std::string>> files = {{"\xe2\x80\xae" "pam.map", "0\r\nx\r\n"},
                                                            {"&lt;U+202E&gt;pam.map", "0\r\nx\r\n"}};
#ifndef _WIN32
  // Names no Windows folder can hold.
  for (const char* name : {"bad\xff\xfe.map", "bad??.map", "bad\n\r.map", "bad\\x0a\\x0d.map"}) {
    files.emplace_back(name, "0\r\nx\r\n");
  }
#endif
  const std::string page = atlasOf(files);
  expectSays(page, "&lt;U+202E&gt;pam.map");
  expectSays(page, "&amp;lt;U+202E&amp;gt;pam.map");
  // The raw bytes may stand nowhere in the page, where they would reverse the display of the text
  // after them.
  EXPECT_EQ(page.find("\xe2\x80\xae"), std::string::npos);
#ifndef _WIN32
  // Line breaks in a name become \x0a\x0d, while a name that already holds those characters gets
  // its backslashes doubled.
  for (const char* shown : {"bad\\xff\\xfe.map", "bad??.map", "bad\\x0a\\x0d.map", "bad\\\\x0a\\\\x0d.map"}) {
    expectSays(page, shown);
  }
#endif
}

}  // namespace
