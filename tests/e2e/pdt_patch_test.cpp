// The parameter-file patch as a run does it: the patched bytes, the success
// line, a file too short for the patch, and a second patch.

#include <gtest/gtest.h>

#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

// Lines 7, 8, 9 and 16 with the spacing the patch must keep; line ends of
// every kind, which the save writes as CR LF.
constexpr std::string_view kOddlySpaced =
    "l0\nl1\r\nl2\rl3\nl4\nl5\nl6\n"
    "   a b c d e f g h i j k l m n o\n"
    "a  b   c d e f g h i j k l  250  n\n"
    "a b c d e f g h i j k l m\tx\ty   \n"
    "l10\nl11\nl12\nl13\nl14\nl15\n"
    "1 2 3 4 5 6 7 8 9 10 11 12 -13";

TEST(PdtPatch, SeventeenLinesArePatchedAndTheSuccessLineIsVerboseOnly) {
  for (const bool verbose : {false, true}) {
    Scenario scenario;
    scenario.write("p.pdt", kOddlySpaced);
    const RunResult result = scenario.run(verbose ? std::vector<std::string>{"/L", "/V"} : std::vector<std::string>{"/L"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scenario.read("p.pdt"), crlf({"l0", "l1", "l2", "l3", "l4", "l5", "l6",
                                                 "   a b c d e f g h i j k l 0 n o",
                                                 "a  b   c d e f g h i j k l  0  n", "a b c d e f g h i j k l 0   ",
                                                 "l10", "l11", "l12", "l13", "l14", "l15",
                                                 "1 2 3 4 5 6 7 8 9 10 11 12 0"}));
    const std::string success = "PDT file .\\p.pdt successfully processed.";
    EXPECT_EQ(result.out.find(success + "\n") != std::string::npos, verbose);
    EXPECT_NE(scenario.read("output.txt")
                  .find(reportLogSection(
                      {"No .map files found in folder.", "1 .pdt files found in folder.", success})),
              std::string::npos);
  }
}

// The short file ends the run; the files before it stay patched, it and the
// files after it stay as they were. Which files came before it is read from
// the run's own success lines, so the case holds whatever the listing order.
TEST(PdtPatch, ASixteenLineFileEndsTheRunUnchanged) {
  Scenario scenario;
  for (const char* name : {"a.pdt", "b.pdt", "c.pdt"}) scenario.write(name, "");
  const std::vector<std::string> order = listingOrder(scenario, ".pdt");
  ASSERT_EQ(order.size(), 3u);
  const std::string shortName = order[1];  // most likely the middle one
  const std::string shortFile = std::string(16, '\n');
  for (const std::string& name : order) scenario.write(name, name == shortName ? shortFile : pdtText());
  const RunResult result = scenario.run({"/V", "/B"}, "\n\n");
  EXPECT_EQ(result.status, 217);
  EXPECT_NE(result.err.find("\nListIndexError: List index (16) out of bounds\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("Finished processing files."), std::string::npos);
  EXPECT_EQ(scenario.read(shortName), shortFile);
  EXPECT_EQ(scenario.read(shortName + ".bak"), shortFile);
  EXPECT_EQ(result.out.find("PDT file .\\" + shortName + " successfully"), std::string::npos);
  const std::size_t shortAt = result.out.find("file .\\" + shortName + " to ");
  ASSERT_NE(shortAt, std::string::npos) << result.out;
  for (const std::string& name : order) {
    if (name == shortName) continue;
    const std::size_t at = result.out.find("PDT file .\\" + name + " successfully processed.\n");
    if (at != std::string::npos) {
      EXPECT_LT(at, shortAt) << name;
      EXPECT_EQ(scenario.read(name), patchedPdtText()) << name;
    } else {
      EXPECT_EQ(scenario.read(name), pdtText()) << name;
      EXPECT_FALSE(scenario.exists(name + ".bak")) << name;
    }
  }
}

// The second run rewrites and reports the file again, and keeps the first
// run's backup of the unpatched file.
TEST(PdtPatch, PatchingTwiceEqualsPatchingOnce) {
  Scenario scenario;
  scenario.write("p.pdt", kOddlySpaced);
  ASSERT_EQ(scenario.run({"/B"}).status, 0);
  const std::string once = scenario.read("p.pdt");
  const RunResult second = scenario.run({"/B", "/V"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(scenario.read("p.pdt"), once);
  EXPECT_EQ(scenario.read("p.pdt.bak"), kOddlySpaced);
  EXPECT_NE(second.out.find("Backup file .\\p.pdt.bak already exists in folder, backup skipped.\n"
                            "PDT file .\\p.pdt successfully processed.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace e2e
