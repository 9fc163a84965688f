// What makes a run's work last through a power cut, as the program's own
// flushes and renames show it: a backup's name lasts before the file it
// copies is replaced, and every save lasts before the run waits for the user
// or ends, with one folder flush for a run of saves rather than one each.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

std::vector<std::string> linesOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool isSave(const std::string& name) { return name.ends_with(".map") || name.ends_with(".pdt"); }

TEST(Durability, BackupsLastBeforeTheirFilesAreReplacedAndSavesBeforeTheRunWaitsOrEnds) {
  const char* library = std::getenv("BERMIFIER_SYNC_TRACE_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') {
    GTEST_SKIP() << "the flushes are traced through LD_PRELOAD, for the POSIX build without sanitizers";
  }
  // Maps that already hold a section: the question for the second comes
  // after the first was saved, whichever comes first.
  const std::string withSection = "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "/B" : "no switch");
    Scenario scenario;
    for (const char* name : {"a.map", "b.map"}) scenario.write(name, withSection);
    for (const char* name : {"c.pdt", "d.pdt"}) scenario.write(name, pdtText());
    const std::filesystem::path trace = scenario.folder().parent_path() / "sync-trace";
    std::vector<std::string> switches;
    if (backup) switches.push_back("/B");
    const RunResult result =
        scenario.run(switches, "\nyy\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_SYNC_TRACE", trace.string()}});
    ASSERT_EQ(result.status, 0) << result.err;

    std::string lastFolderFlush;  // the backups the folder held when it was last flushed
    bool unflushedSave = false;
    int saves = 0, folderFlushes = 0, waits = 0;
    for (const std::string& event : linesOf(trace)) {
      if (event == "read input") {
        ++waits;
        EXPECT_FALSE(unflushedSave) << "the run waits for the user with a save whose folder was not flushed";
      } else if (event.starts_with("flush folder")) {
        lastFolderFlush = event + " ";
        unflushedSave = false;
        ++folderFlushes;
      } else if (event.starts_with("rename ") && isSave(event.substr(7))) {
        const std::string name = event.substr(7);
        ++saves;
        unflushedSave = true;
        if (backup) {
          EXPECT_NE(lastFolderFlush.find(" " + name + ".bak "), std::string::npos)
              << name << " replaced before its backup's name lasted";
        }
      }
    }
    EXPECT_EQ(saves, 4);
    EXPECT_GE(waits, 4) << "two prompts and two questions";
    EXPECT_FALSE(unflushedSave) << "the run ended with a save whose folder was not flushed";
    if (!backup) {
      EXPECT_LT(folderFlushes, saves) << "a folder flush for every save";
    }
  }
}

// The waits that follow a failed backup: the map's, which ends the run, and
// the parameter file's, which is a warning. The file saved before it lasts
// before the run waits.
TEST(Durability, SavesLastBeforeTheRunWaitsAfterAFailedBackup) {
  const char* library = std::getenv("BERMIFIER_SYNC_TRACE_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') {
    GTEST_SKIP() << "the flushes are traced through LD_PRELOAD, for the POSIX build without sanitizers";
  }
  for (const std::string_view extension : {".map", ".pdt"}) {
    SCOPED_TRACE(std::string(extension));
    Scenario scenario;
    for (const char* name : {"a", "b"}) {
      scenario.write(std::string(name) + std::string(extension), extension == ".map" ? kMainMap : pdtText());
    }
    // A folder with the backup name of the second file makes its backup fail.
    std::filesystem::create_directory(scenario.path(listingOrder(scenario, extension).at(1) + ".bak"));
    const std::filesystem::path trace = scenario.folder().parent_path() / "sync-trace";
    const RunResult result =
        scenario.run({"/B"}, "\n\n\n\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_SYNC_TRACE", trace.string()}});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_NE(result.out.find("ould not back up file"), std::string::npos) << result.out;

    bool unflushedSave = false;
    int saves = 0;
    for (const std::string& event : linesOf(trace)) {
      if (event == "read input") {
        EXPECT_FALSE(unflushedSave) << "the run waits for the user with a save whose folder was not flushed";
      } else if (event.starts_with("flush folder")) {
        unflushedSave = false;
      } else if (event.starts_with("rename ") && isSave(event.substr(7))) {
        ++saves;
        unflushedSave = true;
      }
    }
    EXPECT_GE(saves, 1);
  }
}

}  // namespace
}  // namespace e2e
