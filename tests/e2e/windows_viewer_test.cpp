// Where the Windows build finds notepad.exe: the system folders and the
// absolute PATH entries, never the working folder of a downloaded scenario.
// (The POSIX build's viewer search has its cases in report_file_test.cpp.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

fs::path winePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  return prefix && *prefix ? fs::path(prefix) : fs::path(home ? home : "/") / ".wine";
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Moves every notepad.exe of the prefix's system folders aside while it lives.
class NoSystemViewer {
 public:
  NoSystemViewer() {
    for (const char* folder : {"drive_c/windows/system32", "drive_c/windows"}) {
      const fs::path program = winePrefix() / folder / "notepad.exe";
      if (fs::exists(program)) {
        fs::rename(program, aside(program));
        moved_.push_back(program);
      }
    }
  }
  ~NoSystemViewer() {
    std::error_code ignored;
    for (const fs::path& program : moved_) fs::rename(aside(program), program, ignored);
  }
  NoSystemViewer(const NoSystemViewer&) = delete;
  NoSystemViewer& operator=(const NoSystemViewer&) = delete;

 private:
  static fs::path aside(const fs::path& program) { return program.string() + ".aside"; }
  std::vector<fs::path> moved_;
};

class WindowsViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testingWindowsBuild()) GTEST_SKIP() << "the Windows build's viewer search";
    if (!viewer_.available()) GTEST_SKIP() << "no stub notepad.exe in the Wine prefix";
  }
  StubViewer viewer_;
};

// Started by its bare name, notepad.exe would come from the working folder
// before the system folder.
TEST_F(WindowsViewer, OnePlantedInTheWorkingFolderNeverRuns) {
  Scenario scenario;
  fs::copy_file(winePrefix() / "drive_c/windows/system32/notepad.exe", scenario.path("notepad.exe"));
  EnvChanges env = viewer_.env();
  env["WINEPATH"] = ".;" + windowsPath(scenario.folder());
  const RunResult result = scenario.run({"/L"}, "", env);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_TRUE(viewer_.ran());
  EXPECT_EQ(lowerCase(viewer_.program()), "c:\\windows\\system32\\notepad.exe");
  EXPECT_EQ(viewer_.commandLine(), "\"notepad.exe\" output.txt");
}

TEST_F(WindowsViewer, NoneFoundIsAProcessStartErrorAfterTheReportIsComplete) {
  Scenario scenario;
  const RunResult result = [&] {
    NoSystemViewer hidden;
    return scenario.run({"/L"}, "", viewer_.env());
  }();
  EXPECT_EQ(result.status, 217);
  EXPECT_NE(result.out.find("Finished processing files. Press ENTER to exit..."), std::string::npos);
  EXPECT_NE(result.err.find("\nProcessStartError: Failed to execute \"\"notepad.exe\" output.txt\", error code: 2\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(scenario.read("output.txt").find("END OF REPORT\r\n"), std::string::npos);
  EXPECT_FALSE(viewer_.ran());
}

// Found but no program: the code is the one the system gives for starting
// it, never the 2 of a viewer that is not there.
TEST_F(WindowsViewer, OneFoundThatIsNoProgramReportsTheSystemsCode) {
  Scenario scenario;
  const fs::path bin = scenario.folder().parent_path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "notepad.exe") << "not a program\r\n";
  EnvChanges env = viewer_.env();
  env["WINEPATH"] = windowsPath(bin);
  const RunResult result = [&] {
    NoSystemViewer hidden;
    return scenario.run({"/L"}, "", env);
  }();
  EXPECT_EQ(result.status, 217);
  EXPECT_NE(result.err.find("\nProcessStartError: Failed to execute \"\"notepad.exe\" output.txt\", error code: 193\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(viewer_.ran());
}

}  // namespace
}  // namespace e2e
