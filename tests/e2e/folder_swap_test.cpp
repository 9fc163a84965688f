// Another user who may write in the folder races the run: a map that is a
// link into a folder below, `sub`, and `sub` swapped for a link to a folder
// outside at one moment of the run, at every moment from the load's first
// look at the map to the save's last rename, its backup's steps between.
// Whatever the moment, nothing outside the folder is read into a save or
// changed: the run refuses, or its save lands in the folder it loaded from.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/text_helpers.h"
#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOutsideMap = "1\r\n2 1 9\r\nd9\r\nd9\r\nd9\r\n99\r\nx\r\n";
// kMainMap with its section.
const std::string kNewMap = "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";

struct Swapped {
  RunResult result;
  std::string log;
};

// The folder: a.map -> sub/b.map, and beside it `outside` holding a map of
// the same name that a run misled would replace.
void plant(const Scenario& scenario) {
  const fs::path outside = scenario.folder().parent_path() / "outside";
  fs::remove_all(outside);
  fs::create_directory(outside);
  std::ofstream(outside / "b.map", std::ios::binary) << kOutsideMap;
  fs::create_directory(scenario.path("sub"));
  scenario.write("sub/b.map", kMainMap);
  fs::create_symlink("sub/b.map", scenario.path("a.map"));
}

Swapped runSwappingAt(const char* library, const std::string& at, const char* refuseOpenat2) {
  Scenario scenario;
  plant(scenario);
  const fs::path log = scenario.folder().parent_path() / "calls";
  EnvChanges env = {{"LD_PRELOAD", library},
                    {"BERMIFIER_SWAP_FOLDER", "sub"},
                    {"BERMIFIER_SWAP_TARGET", "../outside"},
                    {"BERMIFIER_SWAP_LOG", log.string()}};
  if (!at.empty()) env["BERMIFIER_SWAP_AT"] = at;
  if (refuseOpenat2 != nullptr) env["BERMIFIER_SWAP_REFUSE_OPENAT2"] = refuseOpenat2;
  Swapped swapped;
  swapped.result = scenario.run({"/B"}, "\n\n\n\n", env);
  swapped.log = fs::exists(log) ? readFile(log) : "";
  const fs::path outside = scenario.folder().parent_path() / "outside";
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(outside)) entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"b.map"}) << "at call " << at;
  EXPECT_EQ(readFile(outside / "b.map"), kOutsideMap) << "at call " << at;
  if (scenario.exists("a.map.bak")) {
    EXPECT_EQ(scenario.read("a.map.bak"), kMainMap) << "at call " << at << ": the backup holds another file";
  }
  const RunResult& result = swapped.result;
  if (result.status == 0) {
    // Saved: in the folder the map was loaded from, which the racer renamed
    // when it swapped, or never swapped at all.
    const std::string real = fs::exists(scenario.path("sub.real")) ? "sub.real/b.map" : "sub/b.map";
    EXPECT_EQ(scenario.read(real), kNewMap) << "at call " << at << ": " << result.out;
  } else {
    EXPECT_EQ(result.status, 217) << "at call " << at << ": " << result.err;
    const std::string line = secondLine(result.err);
    const bool refused = line.ends_with("\": Symbolic link leads outside the folder") ||
                         line.ends_with("\": File changed since it was read");
    EXPECT_TRUE(refused) << "at call " << at << ": " << line;
  }
  return swapped;
}

// The numbers of the calls from the load's first look at a.map, and from
// the first after its backup got its name, to the last rename that names
// b.map.
struct Window {
  long first = 0, save = 0, last = 0;
};

Window window(const std::string& log) {
  Window found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream parts(line);
    long number = 0;
    std::string call, name;
    parts >> number >> call;
    std::getline(parts >> std::ws, name);
    const bool naming = call.starts_with("rename") || call.starts_with("link");
    if (found.first == 0 && name.ends_with("a.map")) found.first = number;
    if (naming && name.ends_with("a.map.bak")) found.save = number + 1;
    if (call.starts_with("rename") && name.ends_with("b.map")) found.last = number;
  }
  return found;
}

const char* libraryOrSkip() {
  const char* library = std::getenv("BERMIFIER_FOLDER_SWAP_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') return nullptr;
  return library;
}

Window untouchedRun(const char* library, const char* refuseOpenat2) {
  const Swapped untouched = runSwappingAt(library, "", refuseOpenat2);
  EXPECT_EQ(untouched.result.status, 0) << untouched.result.err;
  const Window found = window(untouched.log);
  EXPECT_GT(found.first, 0) << untouched.log;
  EXPECT_GT(found.save, found.first) << untouched.log;
  EXPECT_GT(found.last, found.save) << untouched.log;
  return found;
}

void swapAtEveryStep(const char* refuseOpenat2) {
  const char* library = libraryOrSkip();
  if (library == nullptr) GTEST_SKIP() << "the racer is an LD_PRELOAD library, for the POSIX build without sanitizers";
  const Window moments = untouchedRun(library, refuseOpenat2);
  int refused = 0, savedInside = 0;
  for (long at = moments.first; at <= moments.last; ++at) {
    const Swapped swapped = runSwappingAt(library, std::to_string(at), refuseOpenat2);
    (swapped.result.status == 0 ? savedInside : refused) += 1;
  }
  std::printf("folder swap%s%s: %ld moments, %d refused, %d saved in the folder loaded from\n",
              refuseOpenat2 ? ", openat2 refused with " : "", refuseOpenat2 ? refuseOpenat2 : "",
              moments.last - moments.first + 1, refused, savedInside);
  EXPECT_GT(refused, 0);
}

TEST(FolderSwap, AFolderSwappedForALinkOutsideAtAnyMomentLeavesTheOutsideUntouched) { swapAtEveryStep(nullptr); }

// The racer of the save: the folder out while the save prepares, back for
// its checks, out again just before its rename; every pair of moments from
// the backup's end on.
TEST(FolderSwap, OutBackAndOutAgainDuringTheSaveLeavesTheOutsideUntouched) {
  const char* library = libraryOrSkip();
  if (library == nullptr) GTEST_SKIP() << "the racer is an LD_PRELOAD library, for the POSIX build without sanitizers";
  const Window moments = untouchedRun(library, nullptr);
  int runs = 0;
  for (long out = moments.save; out < moments.last; ++out) {
    for (long back = out + 1; back < moments.last; ++back, ++runs) {
      runSwappingAt(library, std::to_string(out) + "," + std::to_string(back) + "," + std::to_string(moments.last),
                    nullptr);
    }
  }
  std::printf("folder swapped out, back and out again: %d schedules\n", runs);
}

// Where the kernel has no openat2, or a filter forbids it, the walk one
// folder at a time holds as well.
TEST(FolderSwap, WithoutOpenat2TheWalkHoldsAsWell) {
  for (const char* refusal : {"ENOSYS", "EPERM"}) {
    SCOPED_TRACE(refusal);
    swapAtEveryStep(refusal);
  }
}

// The backup of a file unchanged since its load is written from the bytes
// the load read: the file is opened again (the backup's tries to open its
// source stay), but not read again.
TEST(LoadedEntry, ABackupIsWrittenFromTheBytesTheLoadRead) {
  const char* library = libraryOrSkip();
  if (library == nullptr) GTEST_SKIP() << "the calls are counted by an LD_PRELOAD library, for the POSIX build without sanitizers";
  Scenario scenario;
  scenario.write("a.map", kMainMap);
  const fs::path log = scenario.folder().parent_path() / "calls";
  const RunResult result = scenario.run({"/B"}, "\n\n\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_SWAP_LOG", log.string()}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(scenario.read("a.map.bak"), kMainMap);
  // From the backup's open of its source to the backup's naming.
  int opens = 0, readsInTheBackup = 0;
  bool named = false;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream parts(line);
    long number = 0;
    std::string call, name;
    parts >> number >> call >> name;
    if (call.starts_with("open") && name.ends_with("a.map")) ++opens;
    if ((call.starts_with("rename") || call.starts_with("link")) && name.ends_with("a.map.bak")) named = true;
    if (opens == 2 && !named && call == "read" && name == "a.map") ++readsInTheBackup;
  }
  EXPECT_TRUE(named);
  EXPECT_GE(opens, 2) << "the load's open and the backup's";
  EXPECT_EQ(readsInTheBackup, 0);
}

}  // namespace
}  // namespace e2e
