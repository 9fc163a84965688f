// Files that lie or are simply strange: headers at the ends of the 32-bit
// range, checksums that wrap, lines of tens of megabytes, binary garbage,
// NUL bytes, broken UTF-16, and file names no one would choose. Each run
// ends with its specified message or processing, within a small memory
// limit and the harness's time limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

constexpr long kMemoryLimit = 256L << 20;
constexpr std::size_t kHuge = 50'000'000;
constexpr std::size_t kShortLines = 16 << 20;

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

ChildLimits memoryLimit() {
  ChildLimits limits;
  // AddressSanitizer reserves terabytes of address space, and Wine its own.
  if (!underAddressSanitizer() && !testingWindowsBuild()) limits.addressSpaceBytes = kMemoryLimit;
  return limits;
}

// UTF-16 code units as bytes, after the byte-order mark.
std::string utf16(const std::u16string& units, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

std::u16string units(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The same bytes on every run: no seed from the clock.
std::string garbage(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

std::string invalidInteger(const std::string& text) { return "ConversionError: \"" + text + "\" is an invalid integer"; }

struct OddInput {
  const char* what;
  std::string name;
  std::function<std::string()> bytes;
  std::string keys;  // typed ahead; every later wait ends at the end of input
  int status;
  std::string error;                 // the handler's "kind: message" line, empty when there is none
  std::optional<std::string> after;  // the file afterwards; none: as it was
  std::string line = "";             // a console line the run must show
};

TEST(OddInput, LyingAndStrangeFilesEndAsSpecified) {
  const std::string corrupt = "Map file .\\a.map contains corrupted data and was skipped.";
  const std::string newMap = "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";
  const std::string garbageHeader = "1\r\n" + garbage(1 << 16, 7);
  const std::string garbageField = garbageHeader.substr(3, garbageHeader.find_first_of(" \r\n", 3) - 3);
  const char16_t high = 0xD800, low = 0xDC00;

  const std::vector<OddInput> cases = {
      // Headers that claim more than the file holds, or less than nothing.
      {"width 2147483647, one short row", "a.map", [] { return crlf({"1", "2147483647 1 0", "d", "d", "d", "0123", "x"}); },
       "", 217, invalidInteger("$"), std::nullopt},
      {"height 2147483647", "a.map", [] { return crlf({"1", "1 2147483647 0", "d", "d", "d", "0", "x"}); }, "", 217,
       "ListIndexError: List index (2147483651) out of bounds", std::nullopt},
      {"width and height 2147483647", "a.map", [] { return crlf({"1", "2147483647 2147483647 -2147483648", "x"}); },
       "", 217, "ListIndexError: List index (2147483651) out of bounds", std::nullopt},
      {"width -2147483648", "a.map", [] { return crlf({"1", "-2147483648 1 0", "d", "d", "d", "0", "x"}); }, "", 217,
       "RangeError: Range check error", std::nullopt},
      {"height -2147483648 with a width", "a.map", [] { return crlf({"1", "3 -2147483648 0", "x"}); }, "", 217,
       "RangeError: Range check error", std::nullopt},
      {"extremes in hexadecimal", "a.map", [] { return crlf({"1", "$7FFFFFFF $80000000 $FFFFFFFF", "x"}); }, "", 217,
       "RangeError: Range check error", std::nullopt},
      {"height -2147483648, no width", "a.map", [] { return crlf({"1", "0 -2147483648 5", "d", "x"}); }, "", 0, "",
       crlf({"1", "0 -2147483648 5", "d", "m", "x"})},
      {"width 2147483647, no rows", "a.map", [] { return crlf({"1", "2147483647 0 5", "x"}); }, "", 0, "",
       crlf({"1", "2147483647 0 5", "m", "x"})},
      {"width 1000000000, a row of 50 MB", "a.map",
       [] { return crlf({"1", "1000000000 1 0", "d", "d", "d", std::string(kHuge, '7'), "x"}); }, "", 217,
       invalidInteger("$"), std::nullopt},

      // Checksums at both ends of the range.
      {"checksum 2147483647 plus the new codes", "a.map",
       [] { return crlf({"1", "2 1 2147483647", "d", "d", "d", "01", "m", "  ", "x"}); }, "\ny", 0, "",
       crlf({"1", "2 1 -2147483647", "d", "d", "d", "01", "m", "\" ", "x"})},
      {"checksum -2147483648 less the old codes", "a.map",
       [] { return crlf({"1", "2 1 -2147483648", "d", "d", "d", "00", "m", "\" ", "x"}); }, "\ny", 0, "",
       crlf({"1", "2 1 2147483646", "d", "d", "d", "00", "m", "  ", "x"})},
      {"checksum 2147483648", "a.map", [] { return crlf({"1", "2 1 2147483648", "x"}); }, "", 217,
       invalidInteger("2147483648"), std::nullopt},
      {"checksum -2147483649", "a.map", [] { return crlf({"1", "2 1 -2147483649", "x"}); }, "", 217,
       invalidInteger("-2147483649"), std::nullopt},
      {"checksum $100000000", "a.map", [] { return crlf({"1", "2 1 $100000000", "x"}); }, "", 217,
       invalidInteger("$100000000"), std::nullopt},

      // Lines of 50 MB without a line end.
      {"a map that is one huge line", "a.map", [] { return std::string(kHuge, 'A'); }, "", 0, "", std::nullopt,
       corrupt},
      {"a header that is one huge line", "a.map", [] { return "1\r\n" + std::string(kHuge, '7'); }, "", 217,
       invalidInteger(std::string(kHuge, '7')), std::nullopt},
      {"a parameter file that is one huge line", "a.pdt", [] { return std::string(kHuge, 'w'); }, "", 217,
       "ListIndexError: List index (7) out of bounds", std::nullopt},

      // Millions of lines of a byte or none: a line costs a few bytes, not a
      // string of its own each.
      {"a parameter file of nothing but line ends", "a.pdt", [] { return std::string(kShortLines, '\n'); }, "", 0,
       "", repeated("\r\n", kShortLines)},
      {"a parameter file of one-byte lines", "a.pdt", [] { return repeated("w\n", kShortLines / 2); }, "", 0, "",
       repeated("w\r\n", kShortLines / 2)},
      {"a map of nothing but line ends", "a.map", [] { return std::string(kShortLines, '\r'); }, "", 0, "",
       std::nullopt, corrupt},

      // Binary garbage and NUL bytes.
      {"binary garbage", "a.map", [] { return "\xFF" + garbage(1 << 16, 1); }, "", 0, "", std::nullopt, corrupt},
      {"a header of binary garbage", "a.map", [&] { return garbageHeader; }, "", 217, invalidInteger(garbageField),
       std::nullopt},
      {"a NUL in a header", "a.map", [] { return std::string("1\r\n2\0 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nx\r\n", 29); },
       "", 217, invalidInteger(std::string("2\0", 2)), std::nullopt},
      {"a NUL in the kind line", "a.map", [] { return std::string("1\0\r\n2 1 5\r\nx\r\n", 14); }, "", 0, "",
       std::nullopt, corrupt},

      // Broken UTF-16: an odd last byte is dropped, unpaired surrogates kept.
      {"UTF-16 of odd length", "a.map", [] { return utf16(units(kMainMap), false) + "A"; }, "", 0, "",
       utf16(units(newMap), false)},
      {"UTF-16 with unpaired surrogates", "a.map",
       [=] {
         return utf16(units("1\r\n2 1 5\r\n") + high + units("d2\r\nd3") + low + units("\r\nd4\r\n01\r\nx\r\n") + high,
                      true);
       },
       "", 0, "",
       utf16(units("1\r\n2 1 7\r\n") + high + units("d2\r\nd3") + low + units("\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n") +
                 high + units("\r\n"),
             true)},
  };

  for (const OddInput& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    const std::string bytes = c.bytes();
    scenario.write(c.name, bytes);
    std::vector<PromptStep> steps;
    if (!c.keys.empty()) steps.push_back({"", nullptr, c.keys});
    const RunResult result = runWithPrompts(scenario, {"/V"}, steps, memoryLimit());

    EXPECT_EQ(result.status, c.status) << result.err.substr(0, 300);
    if (c.error.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_TRUE(result.err.starts_with("An unhandled exception occurred at $")) << result.err.substr(0, 300);
      EXPECT_TRUE(secondLine(result.err) == c.error) << secondLine(result.err).substr(0, 300);
    }
    if (!c.line.empty()) {
      EXPECT_NE(result.out.find("\n" + c.line + "\n"), std::string::npos) << result.out;
    }
    EXPECT_TRUE(scenario.read(c.name) == c.after.value_or(bytes)) << scenario.read(c.name).substr(0, 300);
    EXPECT_EQ(scenario.files().size(), 1u) << "no other file is left in the folder";
  }
}

// A map whose data is real but too large for the memory at hand ends like any
// other error, the map untouched, rather than killing the run mid-way.
TEST(OddInput, AMapTooLargeForTheMemoryAtHandEndsAsAnError) {
  const ChildLimits limits = memoryLimit();
  if (limits.addressSpaceBytes <= 0) GTEST_SKIP() << "no memory limit can be set on this build";
  Scenario scenario;
  const std::string map = "1\r\n50000000 1 0\r\nd2\r\nd3\r\nd4\r\n" + std::string(50'000'000, '1') + "\r\nx\r\n";
  scenario.write("a.map", map);
  const RunResult result = runWithPrompts(scenario, {}, {}, limits);
  EXPECT_EQ(result.status, 217);
  EXPECT_EQ(secondLine(result.err), "OutOfMemoryError: Out of memory");
  EXPECT_TRUE(scenario.read("a.map") == map);
  EXPECT_EQ(scenario.files().size(), 1u);
}

// A UTF-16 map whose text is all large characters (three bytes each as
// UTF-8) is loaded, rewritten and saved within the address space any file
// gets, 5 x its size + 16 MiB, however its characters convert. (What it
// touches, within 3 x its size + 16 MiB, is measured in bench/.)
TEST(OddInput, AUtf16MapOfLargeCharactersStaysWithinTheMemoryOfAnyFile) {
  if (memoryLimit().addressSpaceBytes <= 0) GTEST_SKIP() << "no memory limit can be set on this build";
  const std::u16string line(16 << 20, u'\u4e2d');  // one line of 32 MiB
  const std::string map = utf16(units("1\r\n2 1 5\r\nd2\r\n") + line + units("\r\nd4\r\n01\r\nx\r\n"), false);
  Scenario scenario;
  scenario.write("a.map", map);
  ChildLimits limits;
  limits.addressSpaceBytes = 5 * static_cast<long>(map.size()) + (16L << 20);
  const RunResult result = runWithPrompts(scenario, {}, {}, limits);
  EXPECT_EQ(result.status, 0) << result.err.substr(0, 300);
  EXPECT_TRUE(scenario.read("a.map") ==
              utf16(units("1\r\n2 1 7\r\nd2\r\n") + line + units("\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n"), false));
}

// Names are taken over byte for byte: a backslash past the folder prefix,
// a line end, a leading dash or bytes that are no UTF-8 all name the file.
TEST(OddInput, StrangeFileNamesNameTheirFiles) {
  if (testingWindowsBuild()) GTEST_SKIP() << "these names cannot exist on Windows";
  for (const std::string name : {"a\\b.map", "a\nb.map", "-x.map", "--help.map", "\xFF\xFE.map", "\xC3(.map"}) {
    SCOPED_TRACE(name);
    Scenario scenario;
    scenario.write(name, kMainMap);
    scenario.write("-p\\q.pdt", pdtText());
    const RunResult result = runWithPrompts(scenario, {"/B", "/V", "/L"}, {}, memoryLimit());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(scenario.read(name), "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n");
    EXPECT_EQ(scenario.read(name + ".bak"), kMainMap);
    EXPECT_EQ(scenario.read("-p\\q.pdt"), patchedPdtText());
    EXPECT_EQ(scenario.read("-p\\q.pdt.bak"), pdtText());
    EXPECT_NE(result.out.find("\nSuccessfully backed up file .\\" + name + "\n"), std::string::npos) << result.out;
    const std::string report = scenario.read("output.txt");
    EXPECT_NE(report.find("============= MAPS BERMIFIED: 1 ===============\r\n.\\" + name + "\r\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("PDT file .\\-p\\q.pdt successfully processed.\r\n"), std::string::npos) << report;
    EXPECT_EQ(scenario.files().size(), 5u);
  }
}

}  // namespace
}  // namespace e2e
