// Backups with "/B": the map and the parameter-file variant, each outcome
// with and without "/V", and the maps that get none.

#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What stands where the backup would go before the run.
enum class InTheWay { Nothing, OlderBackup, Folder, DanglingLink };

// One row of the table both variants loop over; the name only labels failures.
struct Outcome {
  InTheWay inTheWay;
  const char* name;
};
constexpr Outcome kOutcomes[] = {{InTheWay::Nothing, "no backup yet"},
                                 {InTheWay::OlderBackup, "older backup"},
                                 {InTheWay::Folder, "folder"},
                                 {InTheWay::DanglingLink, "dangling link"}};

// The target lies beside the scenario folder, not in it, and the tests never create it. That keeps
// the link dangling, and a file found there after a run means something was written through the
// link.
fs::path linkTarget(const Scenario& scenario) { return scenario.folder().parent_path() / "target"; }

// False when the case cannot be set up for this build.
bool place(const Scenario& scenario, InTheWay inTheWay, std::string_view backupName) {
  // Each entry takes the exact name the backup would get, so it must be in place before the run
  // starts.
  switch (inTheWay) {
    case InTheWay::Nothing: break;
    case InTheWay::OlderBackup: scenario.write(backupName, "older backup"); break;
    case InTheWay::Folder: fs::create_directory(scenario.path(backupName)); break;
    case InTheWay::DanglingLink:
      fs::create_symlink(linkTarget(scenario), scenario.path(backupName));
      break;
  }
  return true;
}

// The backup, or whatever stood in its way, after the run.
void expectBackupEntry(const Scenario& scenario, InTheWay inTheWay, std::string_view backupName,
                       std::string_view original, const std::string& what) {
  // Only the first case expects a new backup, holding the bytes from before the run. In the other
  // three the entry must survive as it was planted.
  switch (inTheWay) {
    case InTheWay::Nothing: EXPECT_EQ(scenario.read(backupName), original) << what; break;
    case InTheWay::OlderBackup: EXPECT_EQ(scenario.read(backupName), "older backup") << what; break;
    // An empty folder shows that the copy was not put inside it under some other name. A folder
    // that had vanished would fail too, since is_empty throws on a missing path.
    case InTheWay::Folder: EXPECT_TRUE(fs::is_empty(scenario.path(backupName))) << what; break;
    case InTheWay::DanglingLink:
      // is_symlink looks at the link itself, so it holds although the target is missing; a link
      // replaced by a regular file would fail here.
      EXPECT_TRUE(fs::is_symlink(scenario.path(backupName))) << what;
      EXPECT_FALSE(fs::exists(linkTarget(scenario))) << what;
      break;
  }
}

// "/L" is in both lists because the tests also read output.txt. "/V" comes last, so the first two
// echoed arguments are numbered alike in both modes.
std::vector<std::string> switches(bool verbose) {
  return verbose ? std::vector<std::string>{"/B", "/L", "/V"} : std::vector<std::string>{"/B", "/L"};
}
// Must follow the order and number of the switches above, as the echo numbers them: with "/V"
// there is a third line, " 3. argument: /V".
std::string echo(bool verbose) {
  return verbose ? lines({" 1. argument: /B", " 2. argument: /L", " 3. argument: /V"})
                 : lines({" 1. argument: /B", " 2. argument: /L"});
}

// Every line shown in any mode; a failure waits for ENTER without a prompt
// and the file is patched all the same.
TEST(Backups, ParameterFileVariant) {
  // Four outcomes in two modes make eight runs. Each has its own Scenario, because a run patches
  // the file and may leave a backup that would change the next outcome.
  for (const Outcome& outcome : kOutcomes) {
    for (const bool verbose : {false, true}) {
      const std::string what = std::string(outcome.name) + (verbose ? " /V" : "");
      Scenario scenario;
      scenario.write("p.pdt", pdtText());
      if (!place(scenario, outcome.inTheWay, "p.pdt.bak")) continue;

      // Console and report need separate texts: the console says "already exists" where the report
      // says "already existed", and the "Warning: " prefix and the empty line after it are on the
      // console alone.
      std::string console, log;
      switch (outcome.inTheWay) {
        case InTheWay::Nothing:
          console = "Successfully backed up file .\\p.pdt to .\\p.pdt.bak.\n";
          log = "Successfully backed up file .\\p.pdt to .\\p.pdt.bak.";
          break;
        case InTheWay::OlderBackup:
          console = "Backup file .\\p.pdt.bak already exists in folder, backup skipped.\n";
          log = "Backup file .\\p.pdt.bak already existed in folder, backup skipped.";
          break;
        case InTheWay::Folder:
        // A folder and a dangling link count as failures, not as an older backup, so neither may
        // give the "backup skipped" message.
        case InTheWay::DanglingLink:
          console = "Warning: Could not back up file .\\p.pdt!\n\n";
          log = "Could not back up file .\\p.pdt!";
          break;
      }
      const RunResult result = scenario.run(switches(verbose));
      EXPECT_EQ(result.status, 0) << what << result.err;
      // The whole output is compared, so a stray or missing line fails. The backup message stands
      // outside the "/V" condition, while the line about the processed file depends on it.
      EXPECT_EQ(result.out, echo(verbose) + bannerText() +
                                lines({"No maps (.map) found in folder! Press ENTER to process .PDT files...", "",
                                       "Checking for .pdt files...", "", "",
                                       "1 PDT files found in folder! Press ENTER to begin processing..."}) +
                                console + (verbose ? "PDT file .\\p.pdt successfully processed.\n" : "") +
                                closingText())
          << what;
      // The expected section does not depend on the mode: the line about the processed file is
      // logged even when the console leaves it out.
      EXPECT_NE(scenario.read("output.txt")
                    .find(reportLogSection({"No .map files found in folder.", "1 .pdt files found in folder.", log,
                                            "PDT file .\\p.pdt successfully processed."})),
                std::string::npos)
          << what;
      EXPECT_EQ(scenario.read("p.pdt"), patchedPdtText()) << what;
      // By now p.pdt is patched, so comparing with pdtText() proves the backup was taken before
      // the patch.
      expectBackupEntry(scenario, outcome.inTheWay, "p.pdt.bak", pdtText(), what);
    }
  }
}

// The made and the present backup are told only with "/V", always logged; a
// failure ends the run after ENTER with the map and every parameter file
// untouched and an empty report.
TEST(Backups, MapVariant) {
  for (const Outcome& outcome : kOutcomes) {
    for (const bool verbose : {false, true}) {
      const std::string what = std::string(outcome.name) + (verbose ? " /V" : "");
      Scenario scenario;
      scenario.write("a.map", kMainMap);
      if (!place(scenario, outcome.inTheWay, "a.map.bak")) continue;

      const RunResult result = scenario.run(switches(verbose));
      // The status is 0 even when the backup failed, so only the output, the report and the files
      // tell the outcomes apart.
      EXPECT_EQ(result.status, 0) << what << result.err;
      // The expected output is split where a failed backup stops the run: the first half is common
      // to all outcomes, the second belongs only to runs that go on.
      const std::string start =
          echo(verbose) + bannerText() + lines({"", "1 maps found! Press ENTER to begin processing...", ""});
      const std::string rest = lines({"", "All .map files considered. Checking for .pdt files...", "",
                                      "No PDT files found in folder! Press ENTER to finish..."}) +
                               closingText();
      const std::string report = scenario.read("output.txt");
      switch (outcome.inTheWay) {
        case InTheWay::Nothing:
          EXPECT_EQ(result.out, start + (verbose ? "Successfully backed up file .\\a.map\n" : "") + rest) << what;
          EXPECT_NE(report.find(reportLogSection({"1 maps found!", "Successfully backed up file .\\a.map",
                                                  "No .pdt files found in folder."})),
                    std::string::npos)
              << what;
          break;
        case InTheWay::OlderBackup:
          EXPECT_EQ(result.out,
                    start + (verbose ? "Backup file .\\a.map.bak already exists in folder, backup skipped.\n" : "") +
                        rest)
              << what;
          EXPECT_NE(report.find(reportLogSection(
                        {"1 maps found!", "Backup file .\\a.map.bak already existed in folder, backup skipped.",
                         "No .pdt files found in folder."})),
                    std::string::npos)
              << what;
          break;
        case InTheWay::Folder:
        case InTheWay::DanglingLink:
          // Neither the rest nor the closing text follows, and the message is the same with and
          // without "/V".
          EXPECT_EQ(result.out, start +
                                    "Could not back up file .\\a.map! Please check folder permissions. Press ENTER to "
                                    "exit program...\n\n")
              << what;
          EXPECT_EQ(report, "") << what;
          break;
      }
      const bool failed = outcome.inTheWay == InTheWay::Folder || outcome.inTheWay == InTheWay::DanglingLink;
      // Checks both directions: after a failure the map must equal kMainMap, and after a made or
      // skipped backup it must differ, which shows that it was rewritten.
      EXPECT_EQ(scenario.read("a.map") == kMainMap, failed) << what;
      expectBackupEntry(scenario, outcome.inTheWay, "a.map.bak", kMainMap, what);
    }
  }
}

// After a failed map backup nothing further is touched: no later map, no
// parameter file.
TEST(Backups, AFailedMapBackupStopsBeforeAnyParameterFile) {
  Scenario scenario;
  scenario.write("a.map", kMainMap);
  scenario.write("p.pdt", pdtText());
  fs::create_directory(scenario.path("a.map.bak"));
  // The first ENTER starts the processing, the second answers the prompt of the failed backup.
  const RunResult result = scenario.run({"/B"}, "\n\n");
  EXPECT_EQ(result.status, 0);
  // The full listing also rules out a p.pdt.bak and, without "/L", a report. The planted folder is
  // not part of the expected listing, which holds files with their bytes.
  EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", std::string(kMainMap)}, {"p.pdt", pdtText()}}));
}

// A copy that fails part-way leaves no incomplete backup behind.
TEST(Backups, AFullDiskPartWayLeavesNoBackup) {
  Scenario scenario;
  std::string map(kMainMap);
  // Adds 2500 times 4, or 10000 bytes, to the map, well past the limit of 6000 set below, so the
  // copy can begin but not finish.
  for (int i = 0; i < 2500; ++i) map += "zz\r\n";
  scenario.write("a.map", map);
  scenario.limitFileSize(6000);
  const RunResult result = scenario.run({"/B"}, "\n\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Could not back up file .\\a.map! Please check folder permissions."), std::string::npos);
  // Comparing names and bytes together shows that no shortened a.map.bak remains, no other file
  // was left, and the map itself is whole.
  EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", map}}));
}

// Only a map that is going to be rewritten is backed up.
TEST(Backups, NoneForMapsThatAreNotRewritten) {
  Scenario scenario;
  // Four maps that must get no backup, each for its own content, and good.map as the control:
  // without it, a run that never backed up anything would pass.
  scenario.write("empty.map", "");
  scenario.write("sub.map", "0\r\nparent.map\r\n");
  scenario.write("bad.map", "01\r\n2 1 5\r\n");
  scenario.write("held.map", kMapWithSection);
  scenario.write("good.map", kMainMap);
  // Three lines of input: ENTER to begin, "n" to refuse the question asked on the way, and ENTER
  // to finish.
  const RunResult result = scenario.run({"/B", "/V"}, "\nn\n\n");
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : scenario.files()) names.push_back(name);
  // The names come out of a sorted map, so this list must stay in alphabetical order. A new
  // planted map has to be added at its place here too.
  EXPECT_EQ(names, (std::vector<std::string>{"bad.map", "empty.map", "good.map", "good.map.bak", "held.map", "sub.map"}));
  EXPECT_EQ(scenario.read("good.map.bak"), kMainMap);
  // Leaving off the first letter finds "Backup" and "backup" alike, so no message about a skipped
  // backup can pass. "backed up" does not match and is checked next.
  EXPECT_EQ(result.out.find("ackup"), std::string::npos);
  // First and last match are the same when the words occur once, but also when they never occur;
  // the line after this one rules out the second case.
  EXPECT_EQ(result.out.find("backed up"), result.out.rfind("backed up"));
  EXPECT_NE(result.out.find("Successfully backed up file .\\good.map\n"), std::string::npos);
}

// A map and a parameter file are both present, so either kind of backup would show. "/V" and "/L"
// are on so that a message about one would reach the console or the report.
TEST(Backups, NoneWithoutTheSwitch) {
  Scenario scenario;
  scenario.write("a.map", kMainMap);
  scenario.write("p.pdt", pdtText());
  const RunResult result = scenario.run({"/V", "/L"});
  EXPECT_EQ(result.status, 0);
  for (const auto& [name, bytes] : scenario.files()) EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
  for (const std::string& text : {result.out, scenario.read("output.txt")}) {
    EXPECT_EQ(text.find("ackup"), std::string::npos) << text;
    EXPECT_EQ(text.find("backed up"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace e2e
