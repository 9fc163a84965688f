// The report "output.txt": its bytes, what an early end leaves of it, the
// entries it refuses to write, and the viewer started on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "======================================================";

// The whole report for a folder without maps or parameter files. The tests below use it both as
// the expected result and as a complete older report that a run has to replace.
const std::string kEmptyFolderReport = crlf({
    kSeparator,
    "BERMIFIER REPORT",
    kSeparator,
    "",
    "",
    "============= MAPS BERMIFIED: 0 ===============",
    "",
    "",
    "============= MAPS SKIPPED: 0 ===============",
    "",
    "",
    "============= SUBMAPS IGNORED: 0 ===============",
    "",
    "",
    "=========== PDT FILES PROCESSED: 0=====================",
    "",
    kSeparator,
    "FULL ACTIVITY LOG",
    kSeparator,
    "No .map files found in folder.",
    "No .pdt files found in folder.",
    "",
    kSeparator,
    "END OF REPORT",
    kSeparator,
});

// The viewer's record is compared with the full report text, which shows that it was started only
// after the last line had reached the file. The folder listing has to hold nothing but the report.
TEST(ReportFile, EmptyFolderReportAndTheViewerStartedOnTheFinishedFile) {
  StubViewer viewer;
  if (!viewer.available()) GTEST_SKIP() << "no stub viewer for this build";
  Scenario scenario;
  const RunResult result = scenario.run({"/L"}, "", viewer.env());
  EXPECT_EQ(result.out, " 1. argument: /L\n" + emptyFolderTranscript());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"output.txt", kEmptyFolderReport}}));

  ASSERT_TRUE(viewer.ran());
  EXPECT_EQ(viewer.commandLine(), viewer.expectedCommandLine());
  // The scenario's path may lead through symbolic links, so it is resolved before it is compared
  // with the folder the viewer saw.
  EXPECT_EQ(viewer.folder(), fs::canonical(scenario.folder()));
  EXPECT_EQ(viewer.viewed(), kEmptyFolderReport);
}

// Two maps processed (one of them after a yes at the question), one skipped
// as corrupt, one parameter file: five log lines, 32 report lines.
TEST(ReportFile, TwoProcessedOneSkippedOnePdtFile) {
  Scenario scenario;
  scenario.write("again.map", std::string(kMapWithSection));
  scenario.write("plain.map", kMainMap);
  // A map that ends after its first line is what makes the run report corrupted data.
  scenario.write("broken.map", "2\r\n");
  scenario.write("only.pdt", pdtText());
  std::vector<std::string> processed, skipped, mapLog;
  // Maps are processed in the order the folder lists them, which differs between file systems. The
  // expected lines are therefore collected in that order instead of being written down fixed.
  for (const std::string& name : listingOrder(scenario, ".map")) {
    if (name == "broken.map") {
      skipped.push_back(".\\" + name);
      mapLog.push_back("Map file .\\broken.map contains corrupted data and was skipped.");
    } else {
      processed.push_back(".\\" + name);
      // The two messages differ in form: this one puts the name in quotes, the one for a corrupt
      // map does not. plain.map adds no line to the log, so mapLog ends up with two entries for
      // three maps.
      if (name == "again.map") {
        mapLog.push_back("Map file \".\\again.map\" already contained embankments but was processed anyway.");
      }
    }
  }
  // The keys in order: ENTER starts the maps, y answers the question for again.map, and two more
  // ENTERs serve the parameter file phase and the end.
  const RunResult result = scenario.run({"/L"}, "\ny\n\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(scenario.read("output.txt"),
            crlf({kSeparator,
                       "BERMIFIER REPORT",
                       kSeparator,
                       "",
                       "",
                       "============= MAPS BERMIFIED: 2 ===============",
                       processed[0],
                       processed[1],
                       "",
                       "",
                       "============= MAPS SKIPPED: 1 ===============",
                       ".\\broken.map",
                       "",
                       "",
                       "============= SUBMAPS IGNORED: 0 ===============",
                       "",
                       "",
                       "=========== PDT FILES PROCESSED: 1=====================",
                       ".\\only.pdt",
                       "",
                       kSeparator,
                       "FULL ACTIVITY LOG",
                       kSeparator,
                       "3 maps found!",
                       mapLog[0],
                       mapLog[1],
                       "1 .pdt files found in folder.",
                       "PDT file .\\only.pdt successfully processed.",
                       "",
                       kSeparator,
                       "END OF REPORT",
                       kSeparator}));
}

// Runs that end before the report is finished leave nothing of it, even
// where an older report stood.
TEST(ReportFile, EarlyEndsLeaveAnEmptyReport) {
  // Each case ends the run at a different point: by the user's choice, by a backup that cannot be
  // made, and by a parameter file that is too short. Only the last of them gives a failing status.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // A folder named a.map.bak takes the place where the backup file would have to go, which makes
    // the backup fail whatever rights the user has.
    const char* folder;  // an entry to create as a folder
    const char* input;
    int status;
  } cases[] = {
      {"exit answer", {{"a.map", std::string(kMapWithSection)}}, nullptr, "\nx\n", 0},
      {"failed map backup", {{"a.map", std::string(kMainMap)}}, "a.map.bak", "\n\n", 0},
      {"fatal error", {{"short.pdt", std::string(16, '\n')}}, nullptr, "\n\n", 217},
  };
  for (const auto& c : cases) {
    StubViewer viewer;
    Scenario scenario;
    // A complete report stands there beforehand, so finding an empty file afterwards proves that
    // the run cleared it and did not merely leave it unwritten.
    scenario.write("output.txt", kEmptyFolderReport);
    for (const auto& [name, bytes] : c.files) scenario.write(name, bytes);
    if (c.folder) fs::create_directory(scenario.path(c.folder));
    const RunResult result = scenario.run({"/L", "/B"}, c.input, viewer.env());
    EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.err;
    EXPECT_TRUE(scenario.exists("output.txt")) << c.what;
    EXPECT_EQ(scenario.read("output.txt"), "") << c.what;
    // The closing message must be missing as well, or the run would have claimed to be finished
    // without having a report.
    EXPECT_EQ(result.out.find("Finished processing files."), std::string::npos) << c.what;
    EXPECT_FALSE(viewer.ran()) << c.what;
  }
}

// The other two switches are given on purpose: neither /V nor /B may bring about a report or a
// viewer by itself.
TEST(ReportFile, WithoutTheSwitchAnOlderReportStaysAndNoViewerRuns) {
  StubViewer viewer;
  Scenario scenario;
  scenario.write("output.txt", "older report");
  const RunResult result = scenario.run({"/V", "/B"}, "", viewer.env());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(scenario.read("output.txt"), "older report");
  EXPECT_FALSE(viewer.ran());
}

// The report is complete and the run has shown its closing lines when the
// viewer fails to start.
TEST(ReportFile, MissingViewerIsAProcessStartError) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the Windows build's case is in windows_viewer_test.cpp";
  Scenario scenario;
  // EDITOR carries an argument to show how the command is put together: the program's name gets
  // quotes of its own, then come its arguments and last the report's name. VISUAL is given no
  // value, so that EDITOR decides.
  const RunResult result = scenario.run(
      {"/L"}, "", {{"EDITOR", "bermifier-no-such-viewer --wait"}, {"VISUAL", std::nullopt}});
  EXPECT_EQ(result.status, 217);
  // The transcript is the same as that of a successful run; the failure shows only in the status
  // and on standard error.
  EXPECT_EQ(result.out, " 1. argument: /L\n" + emptyFolderTranscript());
  EXPECT_NE(result.err.find("\nProcessStartError: Failed to execute \"\"bermifier-no-such-viewer\" --wait output.txt\", "
                            "error code: 2\n"),
            std::string::npos)
      << result.err;
  // The report was finished before the viewer was tried, so its failure takes nothing away from
  // it.
  EXPECT_EQ(scenario.read("output.txt"), kEmptyFolderReport);
}

// The error code is the system's: 2 when no PATH entry holds the viewer, 13
// when one does but it may not be run.
TEST(ReportFile, ViewerFoundButNotExecutableIsErrorCode13) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the POSIX viewer search (Windows: windows_viewer_test.cpp)";
  Scenario scenario;
  // The folder lies beside the scenario's folder, not in it, so the viewer can be found only
  // through PATH.
  const fs::path bin = scenario.folder().parent_path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "plain-viewer") << "#!/bin/sh\necho ran > \"$1.ran\"\n";
  // No execute bit is set for anyone. That stops root too, which may run a file only if at least
  // one such bit is set.
  fs::permissions(bin / "plain-viewer", fs::perms::owner_read | fs::perms::owner_write);
  const char* path = std::getenv("PATH");
  // The new folder comes first in PATH and the usual entries follow, so the rest of the search
  // works as it normally would.
  const RunResult result = scenario.run(
      {"/L"}, "", {{"EDITOR", "plain-viewer"}, {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}});
  EXPECT_EQ(result.status, 217);
  EXPECT_NE(result.err.find("\nProcessStartError: Failed to execute \"\"plain-viewer\" output.txt\", error code: 13\n"),
            std::string::npos)
      << result.err;
  // Had the script run, it would have added ".ran" to its first argument, the report's name, and
  // created this file.
  EXPECT_FALSE(scenario.exists("output.txt.ran"));
  EXPECT_EQ(scenario.read("output.txt"), kEmptyFolderReport);
}

// A viewer planted in the downloaded folder is never the one started, even
// with the working folder on the search path.
TEST(ReportFile, ViewerPlantedInTheWorkingFolderNeverRuns) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the POSIX viewer search (Windows: windows_viewer_test.cpp)";
  Scenario scenario;
  scenario.write("planted-viewer", "#!/bin/sh\necho ran > planted-ran\n");
  // The planted file is fully executable, so its rights cannot be the reason why it does not
  // start.
  fs::permissions(scenario.path("planted-viewer"), fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The search path names the working folder twice, once as "." and once as an empty entry, which
  // POSIX reads as the current folder. The relative entry "bin" also depends on where the program
  // runs.
  const RunResult result = scenario.run(
      {"/L"}, "", {{"EDITOR", "planted-viewer"}, {"PATH", std::string(".::bin:") + (path ? path : "/usr/bin:/bin")}});
  EXPECT_EQ(result.status, 217);
  // Error code 2 means that the viewer counts as not found. Code 13 would mean that the search had
  // come upon a file and tried it.
  EXPECT_NE(result.err.find("Failed to execute \"\"planted-viewer\" output.txt\", error code: 2"), std::string::npos)
      << result.err;
  EXPECT_FALSE(scenario.exists("planted-ran"));
}

// A write that finds the disk full ends the run; the report keeps the whole
// blocks that reached it.
TEST(ReportFile, FullDiskIsDiskFull) {
  if (testingWindowsBuild()) GTEST_SKIP() << "under Wine the size limit is a general failure, no full disk";
  StubViewer viewer;
  Scenario scenario;
  // Long names make a report larger than the limit; the console stays below it.
  for (int i = 0; i < 30; ++i) scenario.write(std::string(100, 'a') + std::to_string(i) + ".pdt", pdtText());
  // The thirty names are 105 or 106 bytes long and appear twice in the report, in the list of
  // processed files and in the log. The list alone takes about 3300 bytes, and the log takes the
  // report well past 4096. The limit is set after the input files have been written.
  scenario.limitFileSize(4096);
  const RunResult result = scenario.run({"/L"}, "", viewer.env());
  EXPECT_EQ(result.status, 217);
  EXPECT_NE(result.err.find("\nInputOutputError: Disk Full\n"), std::string::npos) << result.err;
  const std::string report = scenario.read("output.txt");
  // The file has to be filled exactly to the limit: what fitted was written and kept, and nothing
  // was cleared after the failure.
  EXPECT_EQ(report.size(), 4096u);
  // The head of the report does not depend on the parameter files, so it can be compared with that
  // of an empty folder.
  EXPECT_EQ(report.substr(0, 132), kEmptyFolderReport.substr(0, 132));
  EXPECT_FALSE(viewer.ran());
}

TEST(ReportFile, AnEntryThatMayNotBeWrittenIsAccessDenied) {
  enum class Entry { ReadOnlyFile, Folder, LinkToFile, DanglingLink };
  for (const Entry entry : {Entry::ReadOnlyFile, Entry::Folder, Entry::LinkToFile, Entry::DanglingLink}) {
    Scenario scenario;
    scenario.write("a.pdt", pdtText());
    // The links point outside the scenario folder. A run that followed one would change or create
    // this file, which the checks at the end would notice.
    const fs::path target = scenario.folder().parent_path() / "elsewhere.txt";
    switch (entry) {
      case Entry::ReadOnlyFile:
        scenario.write("output.txt", "older report");
        fs::permissions(scenario.path("output.txt"), fs::perms::owner_read | fs::perms::group_read);
        break;
      case Entry::Folder: fs::create_directory(scenario.path("output.txt")); break;
      case Entry::LinkToFile:
        std::ofstream(target) << "older report";
        fs::create_symlink(target, scenario.path("output.txt"));
        break;
      case Entry::DanglingLink: fs::create_symlink(target, scenario.path("output.txt")); break;
    }
    const RunResult result = scenario.run({"/L"});
    // The number is the position in the enum, from 0 for ReadOnlyFile to 3 for DanglingLink.
    const std::string what = "entry " + std::to_string(static_cast<int>(entry));
    EXPECT_EQ(result.status, 217) << what;
    // Output stops after the banner: the report is opened before the first prompt, so a refusal
    // comes before any map or parameter file is touched.
    EXPECT_EQ(result.out, " 1. argument: /L\n" + bannerText()) << what;
    EXPECT_NE(result.err.find("\nInputOutputError: Access denied\n"), std::string::npos) << what << result.err;
    EXPECT_EQ(scenario.read("a.pdt"), pdtText()) << what;
    // Besides being refused, the entry has to be left as it was: old text unchanged, folder still
    // empty, link still a link.
    switch (entry) {
      case Entry::ReadOnlyFile: EXPECT_EQ(scenario.read("output.txt"), "older report"); break;
      case Entry::Folder: EXPECT_TRUE(fs::is_empty(scenario.path("output.txt"))); break;
      case Entry::LinkToFile:
        EXPECT_TRUE(fs::is_symlink(scenario.path("output.txt")));
        // The path is taken from the scenario folder, so this reads the link's target directly.
        EXPECT_EQ(scenario.read("../elsewhere.txt"), "older report");
        break;
      // Opening a dangling link for writing would normally create its target, so the target must
      // still be missing.
      case Entry::DanglingLink: EXPECT_FALSE(fs::exists(target)) << what; break;
    }
  }
}

}  // namespace
}  // namespace e2e
