// Started in a folder whose path is longer than Windows allows, the Windows
// build under Wine is given the Windows folder instead: it refuses to run
// there, touching nothing, rather than rewrite what lies there. The POSIX
// build works in any folder it can be started in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "fixtures/temp_folder.h"
#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program in `folder`, standard input from `input`.
RunResult runIn(const fs::path& folder, const fs::path& scratch, const std::string& input) {
  std::ofstream(scratch / "stdin", std::ios::binary) << input;
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open((scratch / "stdin").c_str(), O_RDONLY);
    const int out = ::open((scratch / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    execIn(folder, commandFor({}), environmentWith({}));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = withLfLineEnds(readAll(scratch / "stdout"));
  result.err = withLfLineEnds(readAll(scratch / "stderr"));
  return result;
}

// Wine's Windows folder on this machine.
fs::path windowsFolder() {
  const char* prefix = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  const fs::path root = prefix != nullptr ? fs::path(prefix) : fs::path(home != nullptr ? home : "/root") / ".wine";
  return root / "drive_c" / "windows";
}

// Each regular file of a folder (not below) with its size and time of change.
std::map<std::string, std::string> look(const fs::path& folder) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    seen[entry.path().filename().string()] =
        std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return seen;
}

// A map and a parameter file planted in the Windows folder for one test,
// removed again however it ends.
struct Planted {
  fs::path map, pdt;
  explicit Planted(const fs::path& folder)
      : map(folder / "bermifier-start-folder-test.map"), pdt(folder / "bermifier-start-folder-test.pdt") {
    std::ofstream(map, std::ios::binary) << kMainMap;
    std::ofstream(pdt, std::ios::binary) << pdtText();
  }
  ~Planted() {
    std::error_code ignored;
    fs::remove(map, ignored);
    fs::remove(pdt, ignored);
  }
};

TEST(StartFolder, AFolderWhosePathIsTooLongForWindowsIsNeverExchangedForAnother) {
  TempFolder scratch;
  // About 300 characters: Wine 8 itself crashes, before the program runs,
  // in a folder whose path is longer than about 380.
  fs::path deep = scratch.path();
  for (char letter = 'd'; deep.string().size() < 300; ++letter) {
    deep /= std::string(std::min<std::size_t>(100, 300 - deep.string().size()), letter);
  }
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 260u);
  std::ofstream(deep / "a.map", std::ios::binary) << kMainMap;

  if (!testingWindowsBuild()) {
    const RunResult result = runIn(deep, scratch.path(), "\n\n\n");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(readAll(deep / "a.map"), kMainMap) << "the map in the folder it was started in was not processed";
    return;
  }
  const fs::path windows = windowsFolder();
  ASSERT_TRUE(fs::is_directory(windows)) << windows;
  const Planted planted(windows);
  const auto before = look(windows);
  const RunResult result = runIn(deep, scratch.path(), "\n\n\n");
  EXPECT_EQ(result.status, 217) << result.out << result.err;
  EXPECT_EQ(result.out, "") << "the run began";
  // Wine says on standard error first that it starts the program elsewhere.
  EXPECT_NE(result.err.find("An unhandled exception occurred at $"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\nFileOpenError: Unable to open file \"C:\\windows\": Not the folder the program was "
                            "started in (a start folder whose path is too long cannot be the working folder)\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(look(windows), before) << "a file of the Windows folder was written";
  EXPECT_EQ(readAll(planted.map), kMainMap);
  EXPECT_EQ(readAll(planted.pdt), pdtText());
  EXPECT_EQ(readAll(deep / "a.map"), kMainMap);
}

}  // namespace
}  // namespace e2e
