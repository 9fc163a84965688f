// The program on a real terminal: raw keys, the line editor, and the terminal
// given back as it was on every way out.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr const char* kMapsPrompt = "No maps (.map) found in folder! Press ENTER to process .PDT files...";
constexpr const char* kPdtPrompt = "No PDT files found in folder! Press ENTER to finish...";
constexpr const char* kExitPrompt = "Finished processing files. Press ENTER to exit...";

// For the Windows build, Wine makes the terminal a console; the cases that
// depend on how that console draws or decodes are the POSIX build's alone.
class Terminal : public ::testing::Test {
 protected:
  Scenario scenario;
};

TEST_F(Terminal, TypedCharactersShowBehindThePromptAndBackspaceErasesThem) {
  if (testingWindowsBuild()) GTEST_SKIP() << "Wine's console redraws the echo with escape sequences of its own";
  const RunResult result = scenario.runInTerminal(
      {}, {{kMapsPrompt, "abc\x7f\x7f" "d\r"}, {kPdtPrompt, "\r"}, {kExitPrompt, "\r"}});
  EXPECT_EQ(result.status, 0);
  // Echoed right behind the prompt; each Backspace takes one character back.
  EXPECT_NE(result.out.find(std::string(kMapsPrompt) + "abc\b \b\b \bd\r\n"), std::string::npos) << result.out;
  EXPECT_TRUE(result.terminalCooked);
}

TEST_F(Terminal, CtrlCIsAKeyNotAnInterrupt) {
  const RunResult result =
      scenario.runInTerminal({}, {{kMapsPrompt, "\x03\r"}, {kPdtPrompt, "\x03\x03\r"}, {kExitPrompt, "\r"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(kExitPrompt), std::string::npos);
  EXPECT_EQ(result.out.find("^C"), std::string::npos);
  EXPECT_TRUE(result.terminalCooked);
}

TEST_F(Terminal, KeypadEnterAndFunctionKeysInTheLineEditor) {
  if (testingWindowsBuild()) GTEST_SKIP() << "Wine's console does not read ESC O M as the keypad's ENTER";
  // A function key has no character: nothing shows, and ESC O M is ENTER.
  const RunResult result =
      scenario.runInTerminal({}, {{kMapsPrompt, "x\x1b[18~y\x1bOM"}, {kPdtPrompt, "\n"}, {kExitPrompt, "\r"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(std::string(kMapsPrompt) + "xy\r\n"), std::string::npos) << result.out;
}

// Keys typed before the program starts are read as typed: the switch to
// raw keys discards nothing.
TEST_F(Terminal, EntersTypedAheadRunThrough) {
  const RunResult result = scenario.runInTerminal({}, {}, {}, false, "\r\r\r");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find(kExitPrompt), std::string::npos) << result.out;
  EXPECT_TRUE(result.terminalCooked);
}

TEST_F(Terminal, RestoredWhenTheRunIsEndedFromOutside) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the terminal belongs to Wine's console";
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT}) {
    const RunResult result = scenario.runInTerminal({}, {{kMapsPrompt, "", signal}});
    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_TRUE(result.terminalCooked) << signal;
  }
  EXPECT_TRUE(scenario.files().empty()) << "no core file";
}

// Stopped from outside and continued by a shell's `fg`, at a prompt and at
// the question: the terminal is given back at the stop, and the run's own
// keys are back after it, so Ctrl+C stays a key and an answer needs no ENTER.
TEST_F(Terminal, StoppedAndContinuedAtAPromptAndAtTheQuestion) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the terminal belongs to Wine's console";
  scenario.write("a.map", "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n  \r\nx\r\n");
  const RunResult result = scenario.runInTerminal(
      {"/V"}, {{"1 maps found! Press ENTER to begin processing...", "", SIGTSTP},
           {kStoppedCooked, "\x03\r"},
           {"E(x)it?", "", SIGTSTP},
           {kStoppedCooked, "n"},
           {kPdtPrompt, "\r"},
           {kExitPrompt, "\r"}});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.find(kStoppedRaw), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("already contained embankments and was skipped."), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("^C"), std::string::npos) << result.out;
  EXPECT_TRUE(result.terminalCooked);
}

// Piped into a `head` that has already finished: the first line written
// ends the run by SIGPIPE, and the terminal it reads from is given back.
TEST_F(Terminal, RestoredWhenTheOutputPipeIsGone) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the terminal belongs to Wine's console";
  const RunResult result = scenario.runInTerminal({}, {}, {}, true);
  EXPECT_EQ(result.status, 128 + SIGPIPE);
  EXPECT_TRUE(result.terminalCooked);
}

// Ctrl+\ is the way out for whoever started a run by mistake: it ends the
// run at once, before any map is touched, with the terminal given back and
// no core file.
TEST_F(Terminal, CtrlBackslashEndsTheRunWithTheMapUntouched) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the terminal belongs to Wine's console";
  scenario.write("a.map", "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nx\r\n");
  const std::map<std::string, std::string> before = scenario.files();
  const struct {
    const char* where;
    std::vector<TerminalStep> steps;
  } cases[] = {
      {"at the first prompt", {{"1 maps found! Press ENTER to begin processing...", "\x1c"}}},
      {"after typing at it", {{"1 maps found! Press ENTER to begin processing...", "ab\x03\x1c"}}},
  };
  for (const auto& c : cases) {
    const RunResult result = scenario.runInTerminal({"/B"}, c.steps);
    EXPECT_EQ(result.status, 131) << c.where;
    EXPECT_TRUE(result.terminalCooked) << c.where;
    EXPECT_EQ(result.err, "") << c.where;
    EXPECT_EQ(scenario.files(), before) << c.where << ": the map, no backup, no core file";
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A fatal error on a terminal: the report goes to standard error and the
// terminal is given back cooked before the program ends.
TEST(TerminalFatal, ReportedAndTheTerminalRestored) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the terminal belongs to Wine's console there";
  Scenario scenario;
  scenario.write("a.map", "1\r\n");  // a main map without its header line
  const RunResult result =
      scenario.runInTerminal({}, {{"1 maps found! Press ENTER to begin processing...", "\r"}});
  EXPECT_EQ(result.status, 217);
  EXPECT_TRUE(result.err.starts_with("An unhandled exception occurred at $")) << result.err;
  EXPECT_NE(result.err.find("\nListIndexError: List index (1) out of bounds\n  $"), std::string::npos) << result.err;
  EXPECT_TRUE(result.terminalCooked);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A planted name holding escape sequences and bidi controls: on a terminal
// its control and invisible format characters show as "?", so it cannot
// retitle the window, move the cursor or reorder what is shown; a pipe and
// the report carry it byte for byte.
TEST(TerminalNames, ControlCharactersInANameShowAsQuestionMarksOnATerminalOnly) {
  if (testingWindowsBuild()) GTEST_SKIP() << "Windows file names hold no control characters: the name is invalid there";
  // A raw 0x9B is CSI to an 8-bit terminal; U+202E shows "pam.gpj" as "jpg.map".
  const std::string name = "\x1b]0;owned\x07\xc2\x9b" "2J\x7f\x01\x9b" "1A\xe2\x80\xae" "pam.gpj\xe2\x81\xa6.map";
  const std::string shown = "?]0;owned??2J???1A?pam.gpj?.map";
  const std::string message = "Map file .\\" + name + " contains corrupted data and was skipped.";
  const std::string corrupt = "not a map\r\n";
  const struct {
    bool terminal;
    std::string expected;  // the message as it must reach standard output
  } cases[] = {
      {true, "Map file .\\" + shown + " contains corrupted data and was skipped."},
      {false, message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal ? "terminal" : "pipe");
    Scenario scenario;
    scenario.write(name, corrupt);
    const RunResult result =
        c.terminal ? scenario.runInTerminal({"/V", "/L"}, {{"Press ENTER to begin processing...", "\r"},
                                                           {"Press ENTER to finish...", "\r"},
                                                           {"Press ENTER to exit...", "\r"}})
                   : scenario.run({"/V", "/L"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    if (c.terminal) {
      EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "an escape reached the terminal";
    }
    const auto files = scenario.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at(name), corrupt);
    EXPECT_NE(files.at("output.txt").find("\r\n" + message + "\r\n"), std::string::npos) << files.at("output.txt");
  }
}

}  // namespace
}  // namespace e2e
