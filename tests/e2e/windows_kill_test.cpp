// The Windows build killed (SIGKILL, as a power cut or a closed compatibility
// layer would end it) at several points inside a backup and inside a save of
// a large map: the map holds its old or its complete new bytes, the backup is
// absent or complete, and a second run ends with the bytes of a run never
// interrupted. (The POSIX build is killed at every system call by the crash
// matrix.)

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A main map of `size` × `size` hexes of rising and falling ground: the
// header, size + 2 lines of other data, then the elevation rows.
std::string largeMap(int size) {
  std::string map = "1\r\n" + std::to_string(size) + " " + std::to_string(size) + " 5\r\n";
  for (int line = 0; line < size + 2; ++line) map += "d\r\n";
  std::string row;
  for (int y = 0; y < size; ++y) {
    row.clear();
    for (int x = 0; x < size; ++x) row += static_cast<char>('0' + (x * 7 + y * 3) % 10);
    map += row + "\r\n";
  }
  return map + "x\r\n";
}

bool isTemporary(const std::string& name) { return name.starts_with(".bermifier-") && name.ends_with(".tmp"); }

// What the folder shows at one look: the temporary's size (-1 without one)
// and whether the backup has its name.
struct Look {
  long temporary = -1;
  bool backupNamed = false;
};

Look lookAt(const fs::path& folder) {
  Look look;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (isTemporary(name)) look.temporary = static_cast<long>(entry.file_size(error));
    if (name == "a.map.bak") look.backupNamed = true;
  }
  return look;
}

struct KillPoint {
  const char* name;
  bool (*reached)(const Look& look, long mapSize);
};

const KillPoint kPoints[] = {
    {"backup begun", [](const Look& l, long) { return !l.backupNamed && l.temporary > 0; }},
    {"backup half written", [](const Look& l, long size) { return !l.backupNamed && l.temporary >= size / 2; }},
    {"backup named, map not yet saved", [](const Look& l, long) { return l.backupNamed && l.temporary < 0; }},
    {"save begun", [](const Look& l, long) { return l.backupNamed && l.temporary > 0; }},
    {"save half written", [](const Look& l, long size) { return l.backupNamed && l.temporary >= size; }},
};

TEST(WindowsKills, KilledInsideABackupOrASaveNoFileIsDamaged) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "the POSIX build is killed at every system call by the crash matrix";
  const std::string original = largeMap(2500);
  const long mapSize = static_cast<long>(original.size());

  Scenario reference;
  reference.write("a.map", original);
  ASSERT_EQ(reference.run({"/B"}, "\n\n\n").status, 0);
  const std::string saved = reference.read("a.map");
  ASSERT_NE(saved, original);

  for (const KillPoint& point : kPoints) {
    SCOPED_TRACE(point.name);
    Scenario scenario;
    scenario.write("a.map", original);
    std::vector<std::string> command = commandFor({"/B"});
    std::vector<std::string> environment = environmentWith({});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setpgid(0, 0);  // the program and whatever Wine starts for it, killed as one
      execIn(scenario.folder(), std::move(command), std::move(environment));
    }
    ::setpgid(child, child);
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
      if (point.reached(lookAt(scenario.folder()), mapSize)) {
        reached = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(-child, SIGKILL);
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(reached) << "the run ended before the point was seen";

    for (const auto& [name, bytes] : scenario.files()) {
      if (isTemporary(name)) continue;  // a kill leaves it: no scan ever takes it for a file
      if (name == "a.map") {
        EXPECT_TRUE(bytes == original || bytes == saved) << "a.map holds " << bytes.size() << " bytes";
      } else if (name == "a.map.bak") {
        EXPECT_TRUE(bytes == original) << "a.map.bak holds " << bytes.size() << " bytes";
      } else {
        ADD_FAILURE() << "an entry " << name << " that no run makes";
      }
    }

    // Answered the same way, the next run finishes the work.
    const RunResult again = scenario.run({"/B"}, "\n\nY\n\n");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(scenario.read("a.map") == saved);
    EXPECT_TRUE(scenario.read("a.map.bak") == original);
    for (const auto& [name, bytes] : scenario.files()) {
      EXPECT_FALSE(isTemporary(name)) << name << " left by the killed run is still there";
    }
  }
}

}  // namespace
}  // namespace e2e
