// The run's dialogue: argument echo, banner, phase prompts and closing lines.

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

// The input is empty from the start. The ENTER prompts accept its end, so the run goes through to
// the closing lines and succeeds.
TEST(RunDriver, EmptyFolderWithoutAnyInput) {
  Scenario scenario;
  const RunResult result = scenario.run({});
  EXPECT_EQ(result.out, emptyFolderTranscript());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(scenario.files().empty());
}

TEST(RunDriver, EmptyFolderWithEntersPipedIn) {
  Scenario scenario;
  // The three inputs end their lines with LF, with CRLF and with a mixture that includes a lone
  // CR. Typed text before a line end must not show up in the output, so the transcript is the same
  // for all.
  for (const char* enters : {"\n\n\n", "\r\n\r\n\r\n", "typed\rtext\nhere\r\n"}) {
    const RunResult result = scenario.run({}, enters);
    EXPECT_EQ(result.out, emptyFolderTranscript()) << enters;
    EXPECT_EQ(result.status, 0);
  }
}

// Ten arguments are the fewest that need a two-digit number, which shows that the smaller ones are
// padded to the same width. The last one contains a space and must still count as one argument.
TEST(RunDriver, EchoesTenArgumentsAlignedAndInTheirOwnCase) {
  Scenario scenario;
  const RunResult result = scenario.run({"/v", "a", "b", "c", "d", "e", "f", "g", "h", "LAST word"});
  EXPECT_EQ(result.out, lines({" 1. argument: /v", " 2. argument: a", " 3. argument: b", " 4. argument: c",
                               " 5. argument: d", " 6. argument: e", " 7. argument: f", " 8. argument: g",
                               " 9. argument: h", "10. argument: LAST word"}) +
                            emptyFolderTranscript());
}

// One map and one parameter file: the prompts with count 1 and the text
// between the phases. The files themselves are not the point here.
TEST(RunDriver, CountsOfOneAndTheLineBetweenThePhases) {
  Scenario scenario;
  scenario.write("only.map", "");
  scenario.write("only.pdt", std::string(17, '\n'));
  const RunResult result = scenario.run({});
  // The wording keeps its plural even for a single file. Only pieces of the output are compared,
  // because what becomes of these two files does not matter here.
  EXPECT_NE(result.out.find("\n1 maps found! Press ENTER to begin processing...\n"), std::string::npos);
  EXPECT_NE(result.out.find("\nAll .map files considered. Checking for .pdt files...\n\n"), std::string::npos);
  EXPECT_NE(result.out.find("\n\n1 PDT files found in folder! Press ENTER to begin processing..."),
            std::string::npos);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Which switches turn verbose on, seen through a submap's verbose-only line.
TEST(RunDriver, SwitchesAreMatchedWholeIgnoringCase) {
  // A switch counts only as a complete argument, at any position and as often as it is given.
  // Joined switches, another prefix, an added character or a longer word do not turn verbose on.
  const struct {
    std::vector<std::string> arguments;
    bool verbose;
  } cases[] = {
      {{"/V"}, true},       {{"/v"}, true},        {{"/V", "/V"}, true},      {{"x", "/v", "y"}, true},
      {{"/V/L"}, false},    {{"-V"}, false},       {{"/V."}, false},          {{"/verbose"}, false},
      {{"V"}, false},       {{"/L", "/B"}, false}, {{}, false},
  };
  // The parent's name is repeated exactly as the file has it, so its leading space and its
  // trailing space and tab appear inside the sentence.
  const std::string submapLine = "Map file .\\sub.map is a submap of  parent.map \t and was not processed.\n";
  for (const auto& c : cases) {
    Scenario scenario;
    // A first line of 0 marks the map as a submap, and the second line names its parent.
    scenario.write("sub.map", "0\r\n parent.map \t\r\n");
    const RunResult result = scenario.run(c.arguments);
    // The line must be present exactly when verbose is expected, so one comparison covers both
    // kinds of case.
    EXPECT_EQ(result.out.find(submapLine) != std::string::npos, c.verbose) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.status, 0);
  }
}

}  // namespace
}  // namespace e2e
