// Runs ended from outside or cut short by a limit: a file-size limit is a
// failed write, a backup reaches the disk before the map changes, and a
// signal removes the temporary in hand before the program ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMapBackupFailed =
    "Could not back up file .\\a.map! Please check folder permissions. Press ENTER to exit program...";

bool straceAvailable() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// The program under strace with `options`, in the scenario's folder, with
// no input and the signals a shell leaves it; its exit status, 128 + the
// signal that ended it.
int tracedRun(const Scenario& scenario, const std::vector<std::string>& options,
              const std::vector<std::string>& arguments) {
  ProcessRequest request;
  request.folder = scenario.folder();
  request.command = {"strace"};
  request.command.insert(request.command.end(), options.begin(), options.end());
  for (const std::string& part : commandFor(arguments)) request.command.push_back(part);
  // The leak check stops the world through ptrace, which strace holds already.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  if (underAddressSanitizer()) request.env["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  request.scratch = scenario.folder().parent_path();
  return runProcess(request).status;
}

// Nothing of the program's own temporaries may stay after a run that ended
// on its own or by a signal it could handle.
std::vector<std::string> temporaries(const Scenario& scenario) {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : scenario.files()) {
    if (name.starts_with(".bermifier-")) found.push_back(name);
  }
  return found;
}

// Under a shell's `ulimit -f`, a write past the limit raises SIGXFSZ. The
// backup's failure is the specified one, the save's a FileWriteError, and
// nothing partial is left behind for the next run to trust.
TEST(SizeLimit, AWriteBeyondItFailsLikeAFullDisk) {
  if (testingWindowsBuild()) GTEST_SKIP() << "Wine's own process takes SIGXFSZ before the program can";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string err;   // the handler's second line, empty for none
    std::string line;  // a line the console must show
  } cases[] = {
      {"backup", {"/B"}, 0, "", kMapBackupFailed},
      {"save", {}, 217, "FileWriteError: Stream write error", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    scenario.write("a.map", kMainMap);
    ChildLimits limits;
    limits.fileSizeBytes = 10;
    limits.sizeLimitSignals = true;
    const RunResult result = runWithPrompts(scenario, c.arguments, {{"", nullptr, "\n\n\n\n"}}, limits);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    if (!c.line.empty()) {
      EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
    }
    if (!c.err.empty()) {
      EXPECT_NE(result.err.find("\n" + c.err + "\n"), std::string::npos) << result.err;
    }
    EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", std::string(kMainMap)}}));

    // Without the limit the next run makes the backup it could not make.
    const RunResult next = scenario.run({"/B", "/V"}, "\n\n\n");
    EXPECT_EQ(next.status, 0);
    EXPECT_NE(next.out.find("Successfully backed up file .\\a.map\n"), std::string::npos) << next.out;
    EXPECT_EQ(scenario.read("a.map.bak"), kMainMap);
  }
}

// The order of the calls that put bytes on disk: a backup is flushed before
// it gets its name, and the map is replaced only after that.
TEST(Durability, TheBackupIsOnDiskBeforeTheMapChanges) {
  if (testingWindowsBuild()) GTEST_SKIP() << "system calls are traced on the POSIX build";
  if (!straceAvailable()) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  Scenario scenario;
  scenario.write("a.map", kMainMap);
  const std::string log = (scenario.folder().parent_path() / "calls").string();
  ASSERT_EQ(tracedRun(scenario, {"-y", "-qq", "-o", log, "-e", "trace=fsync,rename,renameat,renameat2,link,linkat"}, {"/B"}), 0);
  std::ifstream in(log);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  const auto first = [&](const std::string& text) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].find(text) != std::string::npos) return static_cast<long>(i);
    }
    return -1L;
  };
  // The temporary that becomes the backup: the call that names it says which.
  const long named = first("a.map.bak\"");
  ASSERT_GE(named, 0) << "the backup never got its name";
  const std::string& naming = calls[static_cast<std::size_t>(named)];
  const auto quote = naming.find('"');
  const std::string temporary = naming.substr(quote + 1, naming.find('"', quote + 1) - quote - 1);
  const std::string temporaryName = fs::path(temporary).filename().string();
  long flushed = -1;
  for (long i = 0; i < named; ++i) {
    if (calls[static_cast<std::size_t>(i)].starts_with("fsync(") &&
        calls[static_cast<std::size_t>(i)].find(temporaryName + ">") != std::string::npos) {
      flushed = i;
    }
  }
  EXPECT_GE(flushed, 0) << "the backup was not flushed before it got its name";
  const long replaced = first("a.map\") = 0");
  ASSERT_GE(replaced, 0);
  EXPECT_LT(named, replaced) << "the map changed before its backup had its name";
  // The folder is flushed after the backup got its name, before the map changes.
  bool folderFlushed = false;
  for (long i = named + 1; i < replaced; ++i) {
    const std::string& call = calls[static_cast<std::size_t>(i)];
    if (call.starts_with("fsync(") && call.find(scenario.folder().filename().string() + ">") != std::string::npos) {
      folderFlushed = true;
    }
  }
  EXPECT_TRUE(folderFlushed) << "the folder holding the new backup name was not flushed before the map changed";
}

// A signal that arrives while a backup or a save is written: the temporary
// goes, the file in hand keeps its old bytes, and the run ends by the signal.
TEST(EndingSignals, TheTemporaryInHandIsRemoved) {
  if (testingWindowsBuild()) GTEST_SKIP() << "signals are sent through strace on the POSIX build";
  if (!straceAvailable()) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  const struct {
    const char* moment;
    std::vector<std::string> arguments;
    int fsync;  // the signal comes at this flush of the run
  } moments[] = {
      {"while the backup is written", {"/B"}, 1},
      {"while the map is saved", {}, 1},
  };
  for (const auto& moment : moments) {
    const std::pair<int, const char*> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}};
    for (const auto& [signal, signalName] : signals) {
      SCOPED_TRACE(std::string(moment.moment) + ", " + signalName);
      Scenario scenario;
      scenario.write("a.map", kMainMap);
      const std::string inject =
          "inject=fsync:signal=" + std::string(signalName) + ":when=" + std::to_string(moment.fsync);
      // strace ends as its program did: by the same signal.
      EXPECT_EQ(tracedRun(scenario, {"-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", inject}, moment.arguments),
                128 + signal);
      EXPECT_EQ(temporaries(scenario), std::vector<std::string>{});
      EXPECT_EQ(scenario.files(), (std::map<std::string, std::string>{{"a.map", std::string(kMainMap)}}));
      EXPECT_FALSE(fs::exists(scenario.path("core")));
    }
  }
}

}  // namespace
}  // namespace e2e
