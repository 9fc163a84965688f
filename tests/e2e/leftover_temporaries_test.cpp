// Temporaries that a killed run left behind are removed by the next run
// before its scan, and nothing else is: not one of a process still running,
// not one whose maker this build cannot judge (a Wine process ID is no host
// process ID, nor the other way round), not a link, not a folder, not a name
// only like the program's own.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A host process ID that no process has any more.
long gonePosixProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A Windows process that runs until the object goes, started through Wine
// in the tests' prefix, and what names its temporaries.
class RunningWindowsProcess {
 public:
  RunningWindowsProcess() {
    const fs::path program = fs::path(std::getenv("BERMIFIER_PROGRAM")).parent_path() / "tests" / "running_process.exe";
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> environment = environmentWith({});
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(input[0], 0);
      ::dup2(output[1], 1);
      for (const int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
      execIn(program.parent_path(), {"wine", program.string()}, std::move(environment));
    }
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    std::string line;
    char c = 0;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(output[0]);
    std::sscanf(line.c_str(), "%lu %llu", &id_, &started_);
  }
  ~RunningWindowsProcess() {
    ::close(input_);
    ::waitpid(child_, nullptr, 0);
  }
  RunningWindowsProcess(const RunningWindowsProcess&) = delete;
  RunningWindowsProcess& operator=(const RunningWindowsProcess&) = delete;

  std::string id() const { return std::to_string(id_); }
  std::string started() const { return std::to_string(started_); }

 private:
  pid_t child_ = -1;
  int input_ = -1;
  unsigned long id_ = 0;
  unsigned long long started_ = 0;
};

struct Planted {
  std::string name;
  enum { File, Link, Folder } kind = File;
  bool removed = false;
};

void plant(const Scenario& scenario, const Planted& entry) {
  switch (entry.kind) {
    case Planted::File: scenario.write(entry.name, "left by a killed run"); break;
    case Planted::Link: fs::create_symlink("victim", scenario.path(entry.name)); break;
    case Planted::Folder: fs::create_directory(scenario.path(entry.name)); break;
  }
}

void expectOnlyTheRemovableRemoved(const Scenario& scenario, const std::vector<Planted>& planted) {
  scenario.write("victim", "a file a link points to");
  for (const Planted& entry : planted) plant(scenario, entry);
  const RunResult result = scenario.run({}, "\n\n\n");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, emptyFolderTranscript()) << "silent";
  for (const Planted& entry : planted) {
    std::error_code ignored;
    const fs::file_status status = fs::symlink_status(scenario.path(entry.name), ignored);
    EXPECT_EQ(fs::exists(status), !entry.removed) << entry.name;
    if (entry.removed) continue;
    if (entry.kind == Planted::Link) {
      EXPECT_TRUE(fs::is_symlink(status)) << entry.name;
    } else if (entry.kind == Planted::Folder) {
      EXPECT_TRUE(fs::is_directory(status)) << entry.name;
    }
  }
  EXPECT_EQ(scenario.read("victim"), "a file a link points to");
}

// Names only like the program's own, each with a maker that is gone.
std::vector<Planted> lookAlikes(const std::string& own) {
  const std::string stem = own.substr(0, own.size() - 4);
  return {{own + ".bak"}, {"x" + own}, {stem + ".TMP"}, {stem}, {stem + "x.tmp"}};
}

TEST(LeftoverTemporaries, OnlyThoseOfGoneRunsOfThisBuildAreRemoved) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the Windows build's temporaries are named by Wine's process IDs: WindowsLeftoverTemporaries";
  Scenario scenario;
  const std::string gone = std::to_string(gonePosixProcess());
  const std::string running = std::to_string(::getpid());
  std::vector<Planted> planted = {
      {".bermifier-" + gone + "-1.tmp", Planted::File, true},
      {".bermifier-" + gone + "-22.tmp", Planted::File, true},
      {".bermifier-" + running + "-1.tmp"},                      // its maker still runs
      {".bermifier-w" + gone + "-133912345678901234-1.tmp"},     // a Windows process's: no host ID
      {".bermifier-" + gone + "-2.tmp", Planted::Link},
      {".bermifier-" + gone + "-3.tmp", Planted::Folder},
  };
  for (const Planted& alike : lookAlikes(".bermifier-" + gone + "-4.tmp")) planted.push_back(alike);
  expectOnlyTheRemovableRemoved(scenario, planted);
}

// Wine gives a gone process's ID to the next process soon: the creation
// time tells the process that made a temporary from one that has its ID now.
TEST(WindowsLeftoverTemporaries, OnlyThoseOfGoneRunsOfThisBuildAreRemoved) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "the POSIX build's own: LeftoverTemporaries";
  Scenario scenario;
  const RunningWindowsProcess running;
  ASSERT_NE(running.id(), "0");
  const std::string gone = "w4294967280-133912345678901234";  // no Windows process has that ID
  std::vector<Planted> planted = {
      {".bermifier-" + gone + "-1.tmp", Planted::File, true},
      {".bermifier-w" + running.id() + "-" + running.started() + "-1.tmp"},  // its maker still runs
      // Another process's, gone, whose ID a running one has now.
      {".bermifier-w" + running.id() + "-" + std::to_string(std::stoull(running.started()) - 1) + "-1.tmp",
       Planted::File, true},
      {".bermifier-" + std::to_string(gonePosixProcess()) + "-1.tmp"},  // a host process's: no Wine ID
      {".bermifier-" + gone + "-2.tmp", Planted::Link},
      {".bermifier-" + gone + "-3.tmp", Planted::Folder},
  };
  for (const Planted& alike : lookAlikes(".bermifier-" + gone + "-4.tmp")) planted.push_back(alike);
  expectOnlyTheRemovableRemoved(scenario, planted);
}

}  // namespace
}  // namespace e2e
