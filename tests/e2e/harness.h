#pragma once
// Runs the built program as a user would: in a fresh folder of its own, with
// switches, standard input and environment, and reads back everything it did.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/process_run.h"
#include "fixtures/temp_folder.h"
#include "fixtures/text_helpers.h"

namespace e2e {

struct RunResult {
  std::string out;  // standard output, line ends as LF
  std::string err;  // standard error, line ends as LF
  int status = -1;  // exit status; 128 + signal when killed
  bool terminalCooked = false;  // runInTerminal: line editing and echo back on at the end
};

using ::EnvChanges;

// A step of a terminal session: wait until the screen shows `waitFor`
// (nothing to wait for when empty), then type `keys`.
struct TerminalStep {
  std::string waitFor;
  std::string keys;
  int signal = 0;  // sent after the keys when not 0
};
// A SIGTSTP step stops the run as a job-control shell's Ctrl+Z does: the
// program then runs as the job of a small shell which, at each stop, shows
// one of these lines, puts its own terminal modes back and continues the
// job as `fg` does.
inline constexpr const char* kStoppedCooked = "[stopped: terminal given back]";
inline constexpr const char* kStoppedRaw = "[stopped: terminal left raw]";

class Scenario {
 public:
  Scenario();
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // Later runs may write no file beyond this size: a write past it fails as
  // on a full disk.
  void limitFileSize(long bytes) { fileSizeLimit_ = bytes; }
  std::filesystem::path path(std::string_view name) const { return folder_ / std::string(name); }

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Every regular file of the folder (not below), name to bytes.
  std::map<std::string, std::string> files() const;

  // Standard input is `input` (a file: the program sees its end), or
  // nothing at all when `input` is empty.
  RunResult run(const std::vector<std::string>& arguments, std::string_view input = "",
                const EnvChanges& env = {}) const;

  // The program on a pseudo-terminal (for the Windows build, a Wine console
  // on it); `out` is all that the terminal showed, as the terminal got it.
  // With `outputGone`, standard output is instead a pipe whose reader has
  // already gone, as when the run is piped into a `head` that has finished.
  // `typedAhead` is in the terminal's input before the program starts.
  RunResult runInTerminal(const std::vector<std::string>& arguments, const std::vector<TerminalStep>& steps,
                          const EnvChanges& env = {}, bool outputGone = false,
                          std::string_view typedAhead = {}) const;

 private:
  TempFolder root_;               // private scratch space beside the folder
  std::filesystem::path folder_;  // the scenario folder the program runs in
  long fileSizeLimit_ = -1;
};

// True when the program under test is the Windows build, run through Wine.
bool testingWindowsBuild();

// Runs get a harmless viewer unless they ask for another: VISUAL unset and
// EDITOR "true", so a run with "/L" never opens a real editor.

// A stand-in for the report viewer that records how it was started. The stub
// writes to the file named by BERMIFIER_STUB_RECORD its command line (first
// line), its working folder (second line) and its own path (third line), and
// copies the file named by its last argument, as it found it, to that name
// followed by ".viewed". For the Windows build it is the notepad.exe that
// scripts/test.sh puts in the Wine prefix's system folder.
class StubViewer {
 public:
  StubViewer();
  ~StubViewer();
  StubViewer(const StubViewer&) = delete;
  StubViewer& operator=(const StubViewer&) = delete;

  // False where this build has no stub yet: tests of the viewer skip then.
  bool available() const;
  // The environment of a run that is to start the stub.
  EnvChanges env() const;
  // The command line the program must start the stub with.
  std::string expectedCommandLine() const;

  bool ran() const;
  std::string commandLine() const;
  std::filesystem::path folder() const;  // as a path of this machine
  std::string program() const;           // as the stub's system names it
  std::string viewed() const;  // the report as the stub found it

 private:
  TempFolder root_;
};

// The system's text for a failure, as this build reports it (the Windows
// build's come from Wine's English message table).
enum class SystemError { NotFound, AccessDenied, IsFolder, NotRegularFile };
std::string systemErrorText(SystemError error);

// Wine's drive Z: is this machine's root.
std::string windowsPath(const std::filesystem::path& path);
std::filesystem::path hostPath(std::string_view windowsPath);

// The pieces of every run, shared with runners beyond the Scenario's own.

// The launcher (BERMIFIER_LAUNCHER) when there is one, the program
// (BERMIFIER_PROGRAM), then the switches.
std::vector<std::string> commandFor(const std::vector<std::string>& arguments);
// The environment and the start of a child, as tests/fixtures gives them.
using ::environmentWith;
using ::execIn;
using ::withLfLineEnds;

// Joins lines, each followed by LF.
std::string lines(std::initializer_list<std::string_view> all);

// The transcript of a run's fixed parts, for composing expected output.
std::string bannerText();
std::string closingText();
// The whole transcript of a run in a folder without map and parameter files.
std::string emptyFolderTranscript();

}  // namespace e2e
