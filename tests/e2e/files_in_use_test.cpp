// Files that another program holds open without sharing them (the game, an
// editor, a virus scanner) while the Windows build reaches them: the step is
// tried again for about two seconds. A file let go within that time changes
// nothing in the run; one held longer fails as a file that cannot be opened,
// created or replaced does, with the system's reason, every file as it was
// and no temporary left. (POSIX has no such locks.)

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_folder.h"
#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string holderProgram() {
  const char* path = std::getenv("BERMIFIER_HOLD_FILE");
  return path != nullptr ? path : "";
}

// Starts the Windows helper on a file of the scenario and returns once it
// holds the file (or has set its attribute); it is ended when it goes.
class OtherProgram {
 public:
  OtherProgram(const Scenario& scenario, const std::string& name, int milliseconds) {
    const fs::path ready = scratch_.path() / "holding";
    start({windowsPath(scenario.path(name)), std::to_string(milliseconds), windowsPath(ready)});
    for (int waited = 0; waited < 600 && !fs::exists(ready); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fs::exists(ready)) << "the helper never held " << name;
  }
  // Sets the read-only attribute, and is done.
  OtherProgram(const Scenario& scenario, const std::string& name) {
    start({"/readonly", windowsPath(scenario.path(name))});
    EXPECT_EQ(wait(), 0) << "the helper could not set the attribute of " << name;
  }
  // Whatever it still holds is let go: the run is over.
  ~OtherProgram() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    wait();
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

 private:
  void start(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"wine", holderProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> env = environmentWith({});
    pid_ = ::fork();
    if (pid_ == 0) {
      // Not the run's pipes: their reader waits until every writer is gone.
      ::close_range(3, ~0U, 0);
      execIn(scratch_.path(), command, env);
    }
  }
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempFolder scratch_;
  pid_t pid_ = -1;
};

enum class Held { Map, ParameterFile, Backup, Report };

struct InUseCase {
  const char* name;
  Held held;
  bool backupPlanted;  // else the map's backup is made from the held map
  // When the file is held for longer than the run tries: the error's line,
  // or the line of a run that ends without an error.
  std::string errorWhenKept;
  std::string lineWhenKept = "";
};

const std::string kMapsPrompt = "1 maps found! Press ENTER to begin processing...";
const std::string kPdtPrompt = "1 PDT files found in folder! Press ENTER to begin processing...";
const std::string kQuestion = "Bermify map anyway (Y)es / (N)o / non(E) / (A)ll) / E(x)it?";

// a.map holds a section already, so the run asks before it saves it: the
// helper takes the map between its load and its save.
void plant(const Scenario& scenario, bool backupPlanted = true) {
  scenario.write("a.map", kMapWithSection);
  scenario.write("p.pdt", pdtText());
  if (backupPlanted) scenario.write("a.map.bak", "an older backup\r\n");
  scenario.write("output.txt", "an older report\r\n");
}

const char* heldName(Held held) {
  switch (held) {
    case Held::Map: return "a.map";
    case Held::ParameterFile: return "p.pdt";
    case Held::Backup: return "a.map.bak";
    case Held::Report: return "output.txt";
  }
  return "";
}

// The steps of a run that takes the file in use where the run reaches it: the
// report before the run starts, the map at its question, the parameter file
// at its prompt, the existing backup when the maps begin.
RunResult runWithFileInUse(const Scenario& scenario, Held held, int milliseconds) {
  std::unique_ptr<OtherProgram> other;
  const auto take = [&] { other = std::make_unique<OtherProgram>(scenario, heldName(held), milliseconds); };
  if (held == Held::Report && milliseconds > 0) take();
  const auto at = [&](Held when) { return milliseconds > 0 && held == when ? std::function<void()>(take) : nullptr; };
  // The ENTER after the answer is typed ahead, for the parameter-file
  // prompt or for the wait after a failed backup, unless the parameter
  // file is to be taken first.
  const bool pdtTaken = held == Held::ParameterFile;
  return runWithPrompts(scenario, {"/B", "/L"},
                        {{kMapsPrompt, at(Held::Backup), "\n"},
                         {kQuestion, at(Held::Map), pdtTaken ? "y" : "y\n"},
                         {kPdtPrompt, at(Held::ParameterFile), pdtTaken ? "\n" : ""},
                         {"", nullptr, "\n\n"}});
}

const InUseCase kCases[] = {
    {"map", Held::Map, true, "FileCreateError: Unable to create file \".\\a.map\": "},
    // The backup's three tries of its source each wait for the map.
    {"map and its backup", Held::Map, false, "",
     "Could not back up file .\\a.map! Please check folder permissions. Press ENTER to exit program..."},
    {"parameter file", Held::ParameterFile, true, "FileOpenError: Unable to open file \".\\p.pdt\": "},
    {"backup", Held::Backup, true, ""},
    {"report", Held::Report, true, "InputOutputError: Access denied"},
};

// The files of a run on the planted folder that nothing held.
const std::map<std::string, std::string>& freeRunFiles() {
  static const std::map<std::string, std::string> files = [] {
    Scenario scenario;
    plant(scenario);
    const RunResult result = runWithFileInUse(scenario, Held::Map, 0);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return scenario.files();
  }();
  return files;
}

TEST(FilesInUse, LetGoWithinTheRetryTimeTheRunEndsAsIfTheFileWasFree) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "POSIX files are not locked against other programs";
  for (const InUseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Scenario reference;
    plant(reference, c.backupPlanted);
    const RunResult expected = runWithFileInUse(reference, Held::Map, 0);
    ASSERT_EQ(expected.status, 0) << expected.out << expected.err;
    Scenario scenario;
    plant(scenario, c.backupPlanted);
    // The report is taken before the run starts, which Wine takes time for.
    const RunResult result = runWithFileInUse(scenario, c.held, c.held == Held::Report ? 1500 : 700);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(scenario.files(), reference.files());
  }
}

TEST(FilesInUse, KeptLongerTheStepFailsWithTheSystemsReasonAndNothingChanged) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "POSIX files are not locked against other programs";
  for (const InUseCase& c : kCases) {
    if (c.errorWhenKept.empty() && c.lineWhenKept.empty()) continue;  // an existing backup is only looked at
    SCOPED_TRACE(c.name);
    Scenario scenario;
    plant(scenario, c.backupPlanted);
    std::map<std::string, std::string> expected = scenario.files();
    // The report is made anew before the maps, and stays empty when the run
    // fails; the map comes before the parameter file.
    if (c.held != Held::Report) expected["output.txt"] = "";
    if (c.held == Held::ParameterFile) expected["a.map"] = freeRunFiles().at("a.map");
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = runWithFileInUse(scenario, c.held, c.backupPlanted ? 4000 : 9000);
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.errorWhenKept.empty()) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
      EXPECT_NE(result.out.find("\n" + c.lineWhenKept + "\n"), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.status, 217) << result.out << result.err;
      EXPECT_NE(result.err.find("\n" + c.errorWhenKept), std::string::npos) << result.err;
    }
    EXPECT_EQ(scenario.files(), expected);
    // Tried for a while, not given up at once.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
  }
}

// The read-only attribute set by another program between the load and the
// save: the save is refused, the map as it was, no temporary left.
TEST(FilesInUse, MadeReadOnlyWhileTheQuestionWaitsTheMapIsLeftAsItWas) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "the read-only attribute is the Windows build's";
  Scenario scenario;
  plant(scenario);
  std::unique_ptr<OtherProgram> other;
  const RunResult result =
      runWithPrompts(scenario, {}, {{kMapsPrompt, nullptr, "\n"},
                                    {kQuestion, [&] { other = std::make_unique<OtherProgram>(scenario, "a.map"); }, "y"},
                                    {"", nullptr, "\n\n"}});
  EXPECT_EQ(result.status, 217) << result.out << result.err;
  EXPECT_NE(result.err.find("\nFileCreateError: Unable to create file \".\\a.map\": " +
                            systemErrorText(SystemError::AccessDenied) + "\n"),
            std::string::npos)
      << result.err;
  std::map<std::string, std::string> expected = {{"a.map", std::string(kMapWithSection)},
                                                 {"p.pdt", pdtText()},
                                                 {"a.map.bak", "an older backup\r\n"},
                                                 {"output.txt", "an older report\r\n"}};
  EXPECT_EQ(scenario.files(), expected);
}

}  // namespace
}  // namespace e2e
