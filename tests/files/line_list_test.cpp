#include "files/line_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/expect_fatal.h"
#include "fixtures/temp_folder.h"
#include "platform/file_system.h"

namespace {

using Lines = std::vector<std::string>;

TEST(LineListSplit, LineEnds) {
  const struct {
    std::string_view bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"abc", {"abc"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"abc\r\n\r\n", {"abc", ""}},
      {"\n\n", {"", ""}},
      {"\r", {""}},
      {"a\n", {"a"}},
      {std::string_view("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
      // Lone CRs and LFs after lines that ended in CR LF.
      {"a\r\nb\r\nc\r", {"a", "b", "c"}},
      {"a\r\nb\rc\r\n", {"a", "b", "c"}},
      {"a\r\n\r\r\n", {"a", "", ""}},
      {"a\nb\r\nc", {"a", "b", "c"}},
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allLines(parseLines(c.bytes)), c.lines) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(LineListSplit, ByteOrderMarksAreTestedInOrderAndDropped) {
  const struct {
    std::string_view bytes;
    TextEncoding encoding;
    bool mark;
    Lines lines;
  } cases[] = {
      {"a\nb", TextEncoding::PlainBytes, false, {"a", "b"}},
      {"\xEF\xBB\xBF", TextEncoding::Utf8, true, {}},
      {"\xEF\xBB\xBFm\r\n", TextEncoding::Utf8, true, {"m"}},
      {"\xEF\xBB", TextEncoding::PlainBytes, false, {"\xEF\xBB"}},
      {"\xFF\xFE", TextEncoding::Utf16LittleEndian, true, {}},
      {std::string_view("\xFF\xFEm\0\r\0\n\0x\0", 10), TextEncoding::Utf16LittleEndian, true, {"m", "x"}},
      {std::string_view("\xFE\xFF\0m\0\n\0x", 8), TextEncoding::Utf16BigEndian, true, {"m", "x"}},
      // An odd last byte is not a code unit.
      {std::string_view("\xFF\xFE" "a\0b", 5), TextEncoding::Utf16LittleEndian, true, {"a"}},
      // FF FE wins over anything that follows it.
      {std::string_view("\xFF\xFE\xFE\xFF", 4), TextEncoding::Utf16LittleEndian, true, {"\xEF\xBF\xBE"}},
  };
  for (const auto& c : cases) {
    const LineList list = parseLines(c.bytes);
    const std::string shown = testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(list.encoding, c.encoding) << shown;
    EXPECT_EQ(list.hasByteOrderMark, c.mark) << shown;
    EXPECT_EQ(allLines(list), c.lines) << shown;
  }
}

TEST(LineListFormat, EveryLineEndsInCrLfInTheRememberedForm) {
  const struct {
    std::string_view loaded;
    std::string_view saved;
  } cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb\r\n"},
      {"a\n\rb\r", "a\r\n\r\nb\r\n"},
      {std::string_view("a\0b", 3), std::string_view("a\0b\r\n", 5)},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"\xEF\xBB\xBFx\ny", "\xEF\xBB\xBFx\r\ny\r\n"},
      {"\xC3\xA9\xFF\n", "\xC3\xA9\xFF\r\n"},  // plain bytes pass unchecked
      {std::string_view("\xFF\xFEm\0\n\0", 6), std::string_view("\xFF\xFEm\0\r\0\n\0", 8)},
      {std::string_view("\xFE\xFF\0m\0\r", 6), std::string_view("\xFE\xFF\0m\0\r\0\n", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatLines(parseLines(c.loaded)), c.saved) << testing::PrintToString(std::string(c.loaded));
  }
}

std::string utf16le(std::u16string_view units) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string utf16be(std::u16string_view units) {
  std::string bytes = "\xFE\xFF";
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

TEST(LineListFormat, Utf16RoundTripKeepsEveryCodeUnit) {
  // A pair outside the BMP, lone surrogates of both halves, a surrogate at
  // the end of a line and of the file.
  const std::u16string units = u"\u00e9t\u00e9 \U0001F600\r\n\xD800x\xDC00\r\n\xDBFF\r\n\xDFFF\r\n";
  for (const std::string& bytes : {utf16le(units), utf16be(units)}) {
    const LineList list = parseLines(bytes);
    ASSERT_EQ(count(list), 4);
    EXPECT_EQ(get(list, 0), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(get(list, 1), "\xED\xA0\x80x\xED\xB0\x80");
    EXPECT_EQ(formatLines(list), bytes);
  }
}

TEST(LineListIndex, AcceptedRangesAndTheRejectedNumber) {
  LineList list = listOf({"0", "1", "2", "3", "4"});
  const std::string five = "List index (5) out of bounds";
  const std::string minusOne = "List index (-1) out of bounds";
  EXPECT_TRUE(raisesFatal([&] { get(list, 5); }, ErrorKind::ListIndexError, five));
  EXPECT_TRUE(raisesFatal([&] { get(list, -1); }, ErrorKind::ListIndexError, minusOne));
  EXPECT_TRUE(raisesFatal([&] { replace(list, 5, "r"); }, ErrorKind::ListIndexError, five));
  EXPECT_TRUE(raisesFatal([&] { replace(list, -1, "r"); }, ErrorKind::ListIndexError, minusOne));
  EXPECT_TRUE(raisesFatal([&] { insert(list, 6, "i"); }, ErrorKind::ListIndexError, "List index (6) out of bounds"));
  EXPECT_TRUE(raisesFatal([&] { insert(list, -1, "i"); }, ErrorKind::ListIndexError, minusOne));
  EXPECT_TRUE(raisesFatal([&] { insertAll(list, 6, {"i"}); }, ErrorKind::ListIndexError,
                          "List index (6) out of bounds"));
  // Positions beyond 32 bits are printed as they were computed.
  EXPECT_TRUE(raisesFatal([&] { get(list, 4294967300); }, ErrorKind::ListIndexError,
                          "List index (4294967300) out of bounds"));
  EXPECT_EQ(allLines(list), (Lines{"0", "1", "2", "3", "4"})) << "a failing operation changes nothing";

  EXPECT_EQ(get(list, 4), "4");
  replace(list, 0, "zero");
  insert(list, 5, "end");
  insert(list, 0, "start");
  insertAll(list, 2, {"a", "b"});
  append(list, "appended");
  EXPECT_EQ(allLines(list), (Lines{"start", "zero", "a", "b", "1", "2", "3", "4", "end", "appended"}));
  EXPECT_EQ(count(list), 10);
}

TEST(LineListFind, WholeLineIgnoringCaseFirstMatch) {
  const LineList list = listOf({"1", "M", "m", " m", "x"});
  EXPECT_EQ(find(list, "m"), 1);
  EXPECT_EQ(find(list, "X"), 4);
  EXPECT_EQ(find(listOf({"mm", "m ", " m", ""}), "m"), -1);
  EXPECT_EQ(find(LineList{}, "m"), -1);
}

// Loaded lines and lines put in later live side by side: every change to a
// loaded list, on its own or after others, gives what the same change to a
// plain vector of lines gives, and saves as that vector would be saved.
TEST(LineListEdit, ChangesToLoadedLinesMatchAPlainListOfLines) {
  // Over 64 lines of which some exceed 127 bytes, so positions are looked up
  // past several marks and lengths take more than one byte.
  std::string bytes;
  Lines model;
  for (int i = 0; i < 200; ++i) {
    model.push_back(std::string(static_cast<std::size_t>(i % 5 == 0 ? 130 + i : i % 4), static_cast<char>('a' + i % 26)));
    bytes += model.back() + (i % 3 == 0 ? "\n" : "\r\n");
  }
  enum Op { Replace, Insert, Append, InsertAll, InsertRows };
  const struct {
    const char* what;
    std::vector<std::tuple<Op, std::int64_t, std::string>> steps;
  } cases[] = {
      {"same length in place", {{Replace, 1, "Z"}, {Replace, 130, std::string(4, 'q')}}},
      {"other length, first, middle and last", {{Replace, 0, "first"}, {Replace, 100, ""}, {Replace, 199, "last"}}},
      {"one row after another", {{Replace, 64, "r0"}, {Replace, 65, "r1"}, {Replace, 66, "r2"}, {Replace, 65, "again"}}},
      {"insert then replace around it", {{Insert, 70, "new"}, {Replace, 69, "before"}, {Replace, 71, "after"}}},
      {"inserts at both ends and inside given lines",
       {{Insert, 0, "head"}, {Append, 0, "tail"}, {InsertAll, 5, "a"}, {Insert, 6, "inside"}, {Replace, 6, "changed"}}},
      {"text holding line ends", {{Replace, 3, "x\r\ny"}, {Insert, 4, "\n"}}},
      // Rows put in whole: into the middle of a loaded run, then changed in
      // place and to another length, then more lines around them.
      {"rows in one piece",
       {{InsertRows, 50, "ab"}, {Replace, 51, "AB"}, {Replace, 52, "longer"}, {Insert, 50, "before"},
        {InsertRows, 0, ""}, {InsertRows, 281, "zz"}}},  // the last at the very end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineList list = parseLines(bytes);
    Lines expected = model;
    for (const auto& [op, index, text] : c.steps) {
      const auto at = expected.begin() + index;
      switch (op) {
        case Replace: replace(list, index, text), *at = text; break;
        case Insert: insert(list, index, text), expected.insert(at, text); break;
        case Append: append(list, text), expected.push_back(text); break;
        case InsertAll:
          insertAll(list, index, {text, text + "2"});
          expected.insert(at, {text, text + "2"});
          break;
        case InsertRows: {
          // 40 rows of the text's length, each its letters shifted by the row.
          std::string rows;
          Lines added;
          for (int r = 0; r < 40; ++r) {
            std::string row = text;
            for (char& ch : row) ch = static_cast<char>(ch + r % 3);
            added.push_back(row);
            rows += row + "\r\n";
          }
          insertRows(list, index, rows, text.size(), added.size());
          expected.insert(at, added.begin(), added.end());
          break;
        }
      }
      ASSERT_EQ(allLines(list), expected);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(get(list, static_cast<std::int64_t>(i)), expected[i]) << i;
    std::string saved;
    for (const std::string& line : expected) saved += line + "\r\n";
    EXPECT_EQ(formatLines(list), saved);
    const auto changed = std::find(expected.begin(), expected.end(), "changed");
    EXPECT_EQ(find(list, "CHANGED"), changed == expected.end() ? -1 : changed - expected.begin());
  }
}

// A reader gives what get gives, line after line, from any start: inside a
// run, at a run's first line, across loaded, given and inserted lines; past
// the last line it fails with the number of the line not there.
TEST(LineListRead, ReadersGiveTheLinesGetGives) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += std::string(static_cast<std::size_t>(i % 7), 'a') + std::to_string(i) + "\r\n";
  LineList list = parseLines(bytes);
  replace(list, 40, "replaced to another length");
  insertAll(list, 70, {"given 1", "given 2"});
  insertRows(list, 10, "r1\r\nr2\r\n", 2, 2);
  const Lines lines = allLines(list);
  for (const std::int64_t start : {0, 1, 10, 11, 12, 33, 41, 42, 72, 73, 101, 104}) {
    LineReader reader = readerAt(list, start);
    for (std::int64_t i = start; i < count(list); ++i) ASSERT_EQ(readNext(list, reader), lines[i]) << start << " " << i;
    EXPECT_TRUE(raisesFatal([&] { readNext(list, reader); }, ErrorKind::ListIndexError, "List index (104) out of bounds"));
  }
  EXPECT_TRUE(raisesFatal([&] { readerAt(list, 105); }, ErrorKind::ListIndexError, "List index (105) out of bounds"));
  EXPECT_TRUE(raisesFatal([&] { readerAt(list, -1); }, ErrorKind::ListIndexError, "List index (-1) out of bounds"));
}

// A copy is a list of its own: a change in place to one leaves the other.
TEST(LineListEdit, CopiesDoNotShareLines) {
  const LineList original = parseLines("ab\r\ncd\r\n");
  LineList copy = original;
  replace(copy, 0, "xy");
  EXPECT_EQ(allLines(original), (Lines{"ab", "cd"}));
  EXPECT_EQ(allLines(copy), (Lines{"xy", "cd"}));
}

// Loads and saves in a folder of its own.
class LineListFiles : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(LineListFiles, LoadReplacesContentAndFormSaveWritesThemBack) {
  LineList list;
  folder_.write("first.txt", "\xEF\xBB\xBF" "a\nb");
  load(list, folder_.name("first.txt"));
  EXPECT_EQ(allLines(list), (Lines{"a", "b"}));
  folder_.write("second.txt", "only\r");
  load(list, folder_.name("second.txt"));
  EXPECT_EQ(allLines(list), Lines{"only"});
  EXPECT_FALSE(list.hasByteOrderMark);
  EXPECT_EQ(list.encoding, TextEncoding::PlainBytes);
  insert(list, 0, "new");
  save(list, folder_.name("second.txt"));
  EXPECT_EQ(folder_.read("second.txt"), "new\r\nonly\r\n");
}

// A file is read in pieces: lines and CR LF pairs that straddle two of them
// split as if the file were read whole.
TEST_F(LineListFiles, LargeFilesSplitAsIfReadWhole) {
  for (const std::string_view ends : {"\r\n", "\n", "\r", "\r\r\n", "\n\r"}) {
    std::string bytes;
    for (std::size_t line = 0; bytes.size() < 300000; ++line) {
      bytes += std::string(line % 977 + (line % 3 == 0 ? 65530 : 0), static_cast<char>('a' + line % 26));
      bytes += ends.substr(0, line % ends.size() + 1);
    }
    for (const std::string_view start : {"", "\xEF\xBB\xBF"}) {
      folder_.write("big.txt", std::string(start) + bytes);
      LineList list;
      load(list, folder_.name("big.txt"));
      EXPECT_EQ(allLines(list), allLines(parseLines(bytes))) << testing::PrintToString(std::string(ends));
      EXPECT_EQ(list.hasByteOrderMark, !start.empty());
      // Thousands of lines, empty ones among them, written piece by piece.
      append(list, "");
      for (int i = 0; i < 3000; ++i) append(list, i % 3 == 0 ? "" : std::string(static_cast<std::size_t>(i % 7), 'z'));
      save(list, folder_.name("copy.txt"));
      EXPECT_EQ(folder_.read("copy.txt"), formatLines(list));
    }
    // A line end that starts on each of the last bytes before a power of two,
    // where reads of any usual size stop.
    for (std::size_t shift = 0; shift < 4; ++shift) {
      const std::string edge = std::string(65536 - shift, 'a') + std::string(ends) + "tail" + std::string(ends);
      folder_.write("edge.txt", edge);
      LineList list;
      load(list, folder_.name("edge.txt"));
      EXPECT_EQ(allLines(list), allLines(parseLines(edge))) << testing::PrintToString(std::string(ends)) << shift;
    }
  }
}

TEST_F(LineListFiles, Utf16FilesAreSavedBackInTheirByteOrder) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {utf16le(u"1\r\n\xD800\r\nx"), utf16le(u"1\r\nm\r\n\xD800\r\nx\r\n")},
      {utf16be(u"1\nx\r\n"), utf16be(u"1\r\nm\r\nx\r\n")},
  };
  for (const auto& c : cases) {
    folder_.write("wide.map", c.before);
    LineList list;
    load(list, folder_.name("wide.map"));
    insert(list, 1, "m");
    save(list, folder_.name("wide.map"));
    EXPECT_EQ(folder_.read("wide.map"), c.after);
  }
}

TEST_F(LineListFiles, MissingFileNamesItAndTheSystemReasonAndKeepsTheList) {
  LineList list = listOf({"kept"});
  const std::string name = folder_.name("missing.map");
  std::string ignored;
  const std::string reason = platform::readWholeFile(name, ignored).text;
  ASSERT_FALSE(reason.empty());
  EXPECT_TRUE(raisesFatal([&] { load(list, name); }, ErrorKind::FileOpenError,
                          "Unable to open file \"" + name + "\": " + reason));
  EXPECT_EQ(allLines(list), Lines{"kept"});
}

TEST_F(LineListFiles, SaveOverAFolderIsACreateErrorWithTheSystemReason) {
  std::filesystem::create_directory(folder_.name("taken.map"));
  const LineList list = listOf({"x"});
  try {
    save(list, folder_.name("taken.map"));
    FAIL() << "saved over a folder";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.kind, ErrorKind::FileCreateError);
    const std::string start = "Unable to create file \"" + folder_.name("taken.map") + "\": ";
    EXPECT_EQ(error.message.substr(0, start.size()), start);
    EXPECT_GT(error.message.size(), start.size());
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder_.name("taken.map")));
}

}  // namespace
