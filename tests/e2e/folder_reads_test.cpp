// Wine answers a lookup of a name that does not exist by reading the whole
// folder, since the name might exist in another letter case. A run of the
// Windows build reads the scenario folder as often for 12 maps as for 2, so
// its time in a folder of many entries does not grow with the number of
// maps it saves (bench/wine_folder_size.sh measures the time).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

bool straceAvailable() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// The reads of `folder` to its end that a run made: each whole read of a
// folder ends with a getdents64 that returns 0.
int folderReads(const fs::path& trace, const fs::path& folder) {
  std::ifstream in(trace);
  const std::string endOfFolder = "<" + fs::canonical(folder).string() + ">,";
  int reads = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("getdents64(") != std::string::npos && line.find(endOfFolder) != std::string::npos &&
        line.ends_with("= 0")) {
      ++reads;
    }
  }
  return reads;
}

// The folder reads of one run with `switches` on `maps` new maps, with 50
// other files beside them.
int readsOfARunOn(int maps, const std::vector<std::string>& switches) {
  Scenario scenario;
  for (int i = 0; i < maps; ++i) scenario.write("map" + std::to_string(i) + ".map", kMainMap);
  for (int i = 0; i < 50; ++i) scenario.write("other" + std::to_string(i) + ".txt", "");
  TempFolder scratch;
  const fs::path trace = scratch.path() / "trace";
  const std::string launcher = (scratch.path() / "traced-wine").string();
  std::ofstream(launcher) << "#!/bin/sh\nexec strace -f -qq -y -e trace=getdents64 -o '" << trace.string()
                          << "' wine \"$@\"\n";
  fs::permissions(launcher, fs::perms::owner_all);
  const char* set = std::getenv("BERMIFIER_LAUNCHER");
  const std::string launcherBefore = set != nullptr ? set : "";
  ::setenv("BERMIFIER_LAUNCHER", launcher.c_str(), 1);
  const RunResult result = scenario.run(switches, "\n\n\n");
  ::setenv("BERMIFIER_LAUNCHER", launcherBefore.c_str(), 1);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(scenario.read("map0.map"), kMainMap) << "the maps were not saved";
  if (!switches.empty()) {
    EXPECT_EQ(scenario.read("map0.map.bak"), kMainMap) << "the maps were not backed up";
  }
  return folderReads(trace, scenario.folder());
}

TEST(FolderReads, TheWindowsBuildReadsTheFolderAsOftenForManyMapsAsForFew) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "a POSIX system looks a name up without reading its folder";
  if (!straceAvailable()) GTEST_SKIP() << "needs strace";
  // Backups too: the test whether a backup's name is free and the name
  // given to it.
  for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"/B"}}) {
    SCOPED_TRACE(switches.empty() ? "no switch" : switches.front());
    const int few = readsOfARunOn(2, switches);
    const int many = readsOfARunOn(12, switches);
    EXPECT_GT(few, 0) << "no read of the folder was seen: the trace did not show it";
    EXPECT_EQ(many, few) << "each saved map made Wine read the whole folder";
  }
}

}  // namespace
}  // namespace e2e
