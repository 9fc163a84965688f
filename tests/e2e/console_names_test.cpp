// Names planted to send a terminal escape sequences, shown by the Windows
// build on a console: a real console obeys them where virtual terminal
// processing is on, and Wine's console on a Unix terminal hands them on to
// it. Their control characters show as "?" there, on standard output and on
// standard error alike; pipes and the report carry them byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/temp_folder.h"
#include "harness.h"

namespace e2e {
namespace {

const std::vector<TerminalStep> kEveryPrompt = {{"Press ENTER to begin processing...", "\r"},
                                                {"Press ENTER to finish...", "\r"},
                                                {"Press ENTER to exit...", "\r"}};

// A name Windows allows: a C1 control (CSI as UTF-8) and DEL.
TEST(ConsoleNames, ControlCharactersOfAListedNameShowAsQuestionMarksOnTheConsole) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "the POSIX build's case is TerminalNames";
  const std::string name = "b\xc2\x9b" "31m\x7f.map";
  const std::string message = "Map file .\\" + name + " contains corrupted data and was skipped.";
  Scenario scenario;
  scenario.write(name, "not a map\r\n");
  const RunResult result = scenario.runInTerminal({"/V", "/L"}, kEveryPrompt);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Map file .\\b?31m?.map contains corrupted data and was skipped."), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos) << "a control character reached the terminal";
  EXPECT_NE(scenario.read("output.txt").find("\r\n" + message + "\r\n"), std::string::npos);
  const RunResult piped = scenario.run({"/V"}, "\n\n\n");
  EXPECT_NE(piped.out.find(message), std::string::npos) << piped.out;
}

// A name with ESC, which Windows refuses to open: the error that names it
// reaches a console on standard error masked.
TEST(ConsoleNames, AnErrorNamingAPlantedEscapeSequenceIsMaskedOnTheConsole) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "the POSIX build's case is TerminalNames";
  const std::string name = "\x1b]0;owned\x07.map";
  Scenario scenario;
  scenario.write(name, "1\r\n");
  // Standard error on the terminal too, as from a shell.
  TempFolder launcher;
  const std::string wrapper = (launcher.path() / "both-on-terminal").string();
  const std::string statusFile = (launcher.path() / "status").string();
  std::ofstream(wrapper) << "#!/bin/sh\nexec 2>&1\nwine \"$@\"\necho $? >'" << statusFile << "'\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  const char* set = std::getenv("BERMIFIER_LAUNCHER");
  const std::string launcherBefore = set != nullptr ? set : "";
  ::setenv("BERMIFIER_LAUNCHER", wrapper.c_str(), 1);
  const RunResult result = scenario.runInTerminal({}, kEveryPrompt);
  ::setenv("BERMIFIER_LAUNCHER", launcherBefore.c_str(), 1);
  std::ifstream status(statusFile);
  int exitStatus = -1;
  status >> exitStatus;
  EXPECT_EQ(exitStatus, 217) << result.out;
  EXPECT_NE(result.out.find("Unable to open file \".\\?]0;owned?.map\": "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("\x1b]0;"), std::string::npos) << "the sequence reached the terminal";
  const RunResult piped = scenario.run({}, "\n\n\n");
  EXPECT_NE(piped.err.find("Unable to open file \".\\" + name + "\": "), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace e2e
