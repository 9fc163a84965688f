// The question for maps that already hold embankments: keys, the remembered
// answers, the exit, and input that runs out.

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

// One row of two hexes that already holds a section. Its stale codes "!!"
// (1 + 1) come off the checksum when the new ones (2) go on.
constexpr std::string_view kWithSection = "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n!!\r\nx\r\n";
// The new codes are a quotation mark, worth 2, and a space, worth 0. The checksum goes from 5 to 5
// - 2 + 2 and so stays 5; only the codes differ from the input.
constexpr std::string_view kReprocessed = "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";
// The same map without its "m" line and codes. Its checksum is 5 as well, but nothing has to come
// off it.
constexpr std::string_view kWithoutSection = "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nx\r\n";
// Here the codes are purely added, so the checksum rises from 5 to 7.
constexpr std::string_view kProcessed = "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";

// The text has to match the program's output byte for byte, including its uneven brackets. The
// name is expected with its leading ".\".
std::string question(std::string_view name) {
  return "\nWarning: map file \"" + std::string(name) +
         "\" already contains embankments!\nBermify map anyway (Y)es / (N)o / non(E) / (A)ll) / E(x)it?\n";
}

std::string processedMessage(std::string_view name) {
  return "Map file \"" + std::string(name) + "\" already contained embankments but was processed anyway.";
}

std::string skippedMessage(std::string_view name) {
  return "Map file \"" + std::string(name) + "\" already contained embankments and was skipped.";
}

// Counts matches that do not overlap, since the search resumes behind the whole match. The part
// must not be empty, or the search would never move forward.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// Everything shown up to the first map, for a folder with exactly one. The arguments are the
// echoed lines, each with its line end, or an empty string when there are none.
std::string mapsPhaseThrough(const std::string& arguments) {
  return arguments + bannerText() + "\n1 maps found! Press ENTER to begin processing...\n\n";
}

// Everything shown after the last map, for a folder without parameter files.
std::string afterMapsPhase() {
  return lines({"", "All .map files considered. Checking for .pdt files...", "",
                "No PDT files found in folder! Press ENTER to finish..."}) +
         closingText();
}

TEST(Reprocessing, IgnoredKeysEachLeaveAnEmptyLineAndEitherCaseAnswers) {
  const struct {
    const char* keys;
    bool processed;
  } cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"N", false}};
  for (const auto& c : cases) {
    // The answer must have the same effect on the map with and without /V; only the line that
    // tells the outcome may come and go.
    for (const bool verbose : {false, true}) {
      Scenario scenario;
      scenario.write("a.map", kWithSection);
      // W, z, 5, ENTER and a space are ignored before the answer.
      const RunResult result =
          scenario.run(verbose ? std::vector<std::string>{"/V"} : std::vector<std::string>{},
                       std::string("\nWz5\n ") + c.keys + "\n\n");
      const std::string outcome = c.processed ? processedMessage(".\\a.map") : skippedMessage(".\\a.map");
      // Five line ends stand for the five ignored keys, and the sixth belongs to the key that
      // answers.
      EXPECT_EQ(result.out, mapsPhaseThrough(verbose ? " 1. argument: /V\n" : "") + question(".\\a.map") +
                                std::string(5, '\n') + "\n" + (verbose ? outcome + "\n" : "") + afterMapsPhase())
          << c.keys;
      EXPECT_EQ(result.status, 0);
      // A refused map has to keep its bytes exactly, stale codes included.
      EXPECT_EQ(scenario.read("a.map"), c.processed ? kReprocessed : kWithSection) << c.keys;
    }
  }
}

// Three maps hold a section, one does not: one question, then the answer is
// remembered for the other two, while the map without a section is
// processed whatever the answer.
TEST(Reprocessing, AllAndNoneAreRememberedForLaterMaps) {
  const struct {
    const char* key;
    bool processed;
  } cases[] = {{"A", true}, {"a", true}, {"E", false}, {"e", false}};
  for (const auto& c : cases) {
    Scenario scenario;
    for (const char* name : {"a.map", "b.map", "c.map"}) scenario.write(name, kWithSection);
    scenario.write("plain.map", kWithoutSection);
    // The input holds a single answer. If the question came up again for a later map, there would
    // be no key left to answer it.
    const RunResult result = scenario.run({"/V", "/L"}, std::string("\n") + c.key + "\n\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(occurrences(result.out, "Bermify map anyway"), 1u) << c.key;
    const std::string report = scenario.read("output.txt");
    for (const char* name : {".\\a.map", ".\\b.map", ".\\c.map"}) {
      const std::string outcome = c.processed ? processedMessage(name) : skippedMessage(name);
      EXPECT_EQ(occurrences(result.out, outcome + "\n"), 1u) << c.key << " " << name;
      // Line ends on both sides make sure that the outcome fills a whole line of the report and is
      // not just part of a longer one.
      EXPECT_EQ(occurrences(report, "\r\n" + outcome + "\r\n"), 1u) << c.key << " " << name;
    }
    for (const char* name : {"a.map", "b.map", "c.map"}) {
      EXPECT_EQ(scenario.read(name), c.processed ? kReprocessed : kWithSection) << c.key << " " << name;
    }
    EXPECT_EQ(scenario.read("plain.map"), kProcessed) << c.key;
    // With "all", the three maps with a section and plain.map add up to 4; with "none", the three
    // are skipped. The space after the number keeps it from matching the start of a longer one.
    EXPECT_NE(report.find(c.processed ? "MAPS BERMIFIED: 4 " : "MAPS SKIPPED: 3 "), std::string::npos) << report;
  }
}

TEST(Reprocessing, RememberedOutcomesAreShownOnlyWithVerboseButAlwaysLogged) {
  Scenario scenario;
  for (const char* name : {"a.map", "b.map"}) scenario.write(name, kWithSection);
  const RunResult result = scenario.run({"/L"}, "\nA\n\n");
  ASSERT_EQ(result.status, 0) << result.err;
  // Without /V the console must not show the outcome even for the map that was asked about.
  EXPECT_EQ(result.out.find("already contained embankments"), std::string::npos);
  const std::string report = scenario.read("output.txt");
  // Both maps are logged: the one whose question was answered and the one settled by the
  // remembered answer.
  EXPECT_EQ(occurrences(report, "already contained embankments but was processed anyway.\r\n"), 2u) << report;
}

TEST(Reprocessing, ExitEndsTheRunAfterEnterAndLeavesTheMap) {
  for (const char* key : {"x", "X"}) {
    Scenario scenario;
    scenario.write("a.map", kWithSection);
    // The second ENTER is for the prompt that ends the program; no further input follows, because
    // the later phases are not entered.
    const RunResult result = scenario.run({"/V"}, std::string("\n") + key + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, mapsPhaseThrough(" 1. argument: /V\n") + question(".\\a.map") +
                              "\nPress ENTER to end program...\n\n")
        << key;
    // The comparison covers the whole folder, so it would also catch a backup or report left
    // behind.
    EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", std::string(kWithSection)}}));
  }
}

TEST(Reprocessing, InputEndingAtTheQuestionStopsTheRunAndLeavesTheMap) {
  Scenario scenario;
  scenario.write("a.map", kWithSection);
  // The q is no answer and is ignored, so the program asks for another key and meets the end of
  // the input. Unlike the ENTER prompts, the question cannot be passed that way.
  const RunResult result = scenario.run({}, "\nq");
  EXPECT_EQ(result.status, 217);
  EXPECT_NE(result.err.find("\nInputOutputError: Console input ended\n"), std::string::npos) << result.err;
  // The one line end after the question comes from the ignored q.
  EXPECT_EQ(result.out, mapsPhaseThrough("") + question(".\\a.map") + "\n");
  EXPECT_EQ(scenario.read("a.map"), kWithSection);
}

// Keys without a character come as 0 and then their code, which answers like
// the letter of that code: F7 is 65 (A), Shift+F6 89 (Y), Shift+F5 88 (X).
// For the Windows build, Wine makes the terminal a console whose key events
// carry the keys' scan codes.
class ReprocessingOnATerminal : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so every test starts with a folder of
  // its own.
  Scenario scenario;
};

TEST_F(ReprocessingOnATerminal, F7AnswersAll) {
  for (const char* name : {"a.map", "b.map"}) scenario.write(name, kWithSection);
  // Each pair is a text to wait for and the keys to send then. A terminal sends a carriage return
  // for ENTER and the sequence ESC [ 18 ~ for F7.
  const RunResult result = scenario.runInTerminal(
      {"/V"}, {{"Press ENTER to begin processing...", "\r"}, {"E(x)it?", "\x1b[18~"}, {"Press ENTER to finish...", "\r"},
               {"Press ENTER to exit...", "\r"}});
  EXPECT_EQ(result.status, 0) << result.out;
  // Code 65 has to work as a full "A": the question appears for the first map and is not repeated
  // for the second.
  EXPECT_EQ(occurrences(result.out, "E(x)it?"), 1u) << result.out;
  for (const char* name : {"a.map", "b.map"}) {
    EXPECT_NE(result.out.find(processedMessage(std::string(".\\") + name)), std::string::npos) << result.out;
    EXPECT_EQ(scenario.read(name), kReprocessed) << name;
  }
}

TEST_F(ReprocessingOnATerminal, ShiftF6AnswersYes) {
  scenario.write("a.map", kWithSection);
  // In ESC [ 17 ; 2 ~ the 17 stands for F6 and the 2 for Shift.
  const RunResult result = scenario.runInTerminal(
      {"/V"}, {{"Press ENTER to begin processing...", "\r"}, {"E(x)it?", "\x1b[17;2~"},
               {"Press ENTER to finish...", "\r"}, {"Press ENTER to exit...", "\r"}});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find(processedMessage(".\\a.map")), std::string::npos) << result.out;
  EXPECT_EQ(scenario.read("a.map"), kReprocessed);
}

TEST_F(ReprocessingOnATerminal, ShiftF5AnswersExit) {
  scenario.write("a.map", kWithSection);
  // Shift+F5 is sent as ESC [ 15 ; 2 ~. The next prompt is the one that ends the program, so the
  // list has no entries for the later phases.
  const RunResult result = scenario.runInTerminal(
      {"/V"}, {{"Press ENTER to begin processing...", "\r"}, {"E(x)it?", "\x1b[15;2~"},
               {"Press ENTER to end program...", "\r"}});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.find("Press ENTER to finish..."), std::string::npos) << result.out;
  EXPECT_EQ(scenario.read("a.map"), kWithSection);
  // Reading single keys takes the terminal out of its usual line mode, and leaving early by this
  // answer has to restore it as well.
  EXPECT_TRUE(result.terminalCooked);
}

}  // namespace
}  // namespace e2e
