/*
 * Starts the program under test in a fresh folder and collects its output, error text and exit
 * status. A Scenario holds the folder and runs the program either through runProcess with
 * redirected streams, or on a pseudo-terminal whose screen text decides when keys are typed. The
 * environment names the program and, for the Windows build, a launcher; testingWindowsBuild then
 * switches paths, messages and the viewer stub to that build's forms. A StubViewer passes its
 * settings to a run through env(), and its record can be read only after that run. The text
 * builders at the end compose expected transcripts.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fixtures/text_helpers.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// An empty value counts as unset, so a half-made setup throws here instead of starting an empty
// command.
std::string requiredEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

}  // namespace

// With launcher `wine`, program `p.exe` and arguments {"/B"} the result is `wine`, `p.exe`, `/B`.
// The launcher is added as one word, even if it contains spaces.
std::vector<std::string> commandFor(const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("BERMIFIER_LAUNCHER"); launcher && *launcher) command.push_back(launcher);
  command.push_back(requiredEnv("BERMIFIER_PROGRAM"));
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The folder lies one level below the scratch root, so the captured stderr file, kept in the root,
// never shows up among the files a test lists.
Scenario::Scenario() : folder_(root_.path() / "scenario") { fs::create_directory(folder_); }

Scenario::~Scenario() = default;

void Scenario::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + std::string(name));
}

std::string Scenario::read(std::string_view name) const { return readFile(path(name)); }

// Looks at the name itself without following a link, so a link whose target is gone still counts
// as existing.
bool Scenario::exists(std::string_view name) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path(name), ignored));
}

std::map<std::string, std::string> Scenario::files() const {
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    // is_regular_file follows links, hence the second test: a link to a regular file is left out.
    if (entry.is_regular_file() && !entry.is_symlink()) all[entry.path().filename().string()] = readFile(entry.path());
  }
  return all;
}

RunResult Scenario::run(const std::vector<std::string>& arguments, std::string_view input,
                        const EnvChanges& env) const {
  // A Wine server started by a limited run would save its registry under the
  // limit too: have one running first (it fails harmlessly when one is).
  if (fileSizeLimit_ >= 0 && testingWindowsBuild()) {
    [[maybe_unused]] const int ignored = std::system("wineserver -p30 </dev/null >/dev/null 2>&1");
  }
  ProcessRequest request;
  request.folder = folder_;
  request.command = commandFor(arguments);
  request.env = env;
  if (!input.empty()) request.input = std::string(input);
  request.scratch = root_.path();
  request.fileSizeLimit = fileSizeLimit_;
  const ProcessEnd end = runProcess(request);
  RunResult result;
  result.status = end.status;
  // Line ends become LF so that one expected text, written with LF, serves both builds.
  result.out = withLfLineEnds(end.out);
  result.err = withLfLineEnds(end.err);
  return result;
}

// Forks the program onto a new terminal, plays the steps by matching the screen text gathered so
// far, then waits for the end and drains what is left. Standard error goes to a file, so `out`
// holds the terminal's text alone.
RunResult Scenario::runInTerminal(const std::vector<std::string>& arguments, const std::vector<TerminalStep>& steps,
                                  const EnvChanges& env, bool outputGone, std::string_view typedAhead) const {
  // Built before the fork, so that a missing setting throws in the test process and not in the
  // child.
  std::vector<std::string> command = commandFor(arguments);
  std::vector<std::string> environment = environmentWith(env);
  const fs::path errPath = root_.path() / "stderr";
  int master = -1;
  struct winsize size {};
  size.ws_row = 40;
  size.ws_col = 120;
  // One SIGTSTP step anywhere puts the whole run under the small shell, from its start.
  const bool jobControl =
      std::any_of(steps.begin(), steps.end(), [](const TerminalStep& step) { return step.signal == SIGTSTP; });
  // Runs in the forked child and does not come back to the caller: it leaves through _exit once
  // the program has ended.
  const auto runAsStoppableJob = [&](std::vector<std::string> job, std::vector<std::string> jobEnvironment) {
    // A job-control shell of its own: the program is its foreground job.
    // When the job stops, it takes the terminal, tells how the job left it,
    // puts its own modes back and continues the job, as `fg` does.
    struct termios shellModes {};
    ::tcgetattr(STDIN_FILENO, &shellModes);
    ::signal(SIGTTOU, SIG_IGN);
    // Both sides of this fork set the process group and hand over the terminal, so the job is in
    // the foreground whichever runs first. SIGTTOU is ignored beforehand because tcsetpgrp from a
    // background group would stop its caller; the program's side restores the default, since an
    // ignored signal stays ignored across exec.
    const pid_t program = ::fork();
    if (program == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      execIn(folder_, std::move(job), std::move(jobEnvironment));
    }
    ::setpgid(program, program);
    ::tcsetpgrp(STDIN_FILENO, program);
    for (;;) {
      int status = 0;
      if (::waitpid(program, &status, WUNTRACED) < 0) ::_exit(125);
      // Passes the program's end on as this shell's own exit status: a program killed by signal 9
      // gives 137, the same number a direct run would report.
      if (!WIFSTOPPED(status)) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      // Read before the shell puts its own modes back, or the note would describe the shell's
      // modes and not what the program left.
      struct termios modes {};
      ::tcgetattr(STDIN_FILENO, &modes);
      const bool given = (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
      const std::string note = std::string("\n") + (given ? kStoppedCooked : kStoppedRaw) + "\n";
      if (::write(STDOUT_FILENO, note.data(), note.size()) < 0) ::_exit(125);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
      ::tcsetpgrp(STDIN_FILENO, program);
      ::kill(-program, SIGCONT);
    }
  };
  // The child starts the program only once the keys typed ahead are in.
  int gate[2];
  if (::pipe(gate) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    ::close(gate[1]);
    // No byte ever arrives: the read ends when the parent closes its write end. The child has to
    // close its own copy first, or it would wait for itself forever.
    char opened = 0;
    while (::read(gate[0], &opened, 1) < 0 && errno == EINTR) {
    }
    ::close(gate[0]);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
    // As a shell starts it: a signal this test process ignores is not the program's to ignore.
    ::signal(SIGPIPE, SIG_DFL);
    // With the only read end closed before the program starts, its first write to standard output
    // meets a broken pipe. Standard input stays on the terminal.
    int gone[2];
    if (outputGone && ::pipe(gone) == 0) {
      ::dup2(gone[1], 1);
      ::close(gone[0]);
      ::close(gone[1]);
    }
    if (jobControl) runAsStoppableJob(std::move(command), std::move(environment));
    execIn(folder_, std::move(command), std::move(environment));
  }
  ::close(gate[0]);
  if (!typedAhead.empty() && ::write(master, typedAhead.data(), typedAhead.size()) < 0) {
    throw std::runtime_error("typing ahead failed");
  }
  ::close(gate[1]);
  std::string screen;
  // Takes in at most one read's worth of output. False means that nothing came in time or that the
  // terminal's other side has closed, so callers that must tell these apart ask waitpid.
  const auto pump = [&](int timeoutMs) {
    struct pollfd in {master, POLLIN, 0};
    if (::poll(&in, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  // Search position just past the last match. Two steps waiting for the same prompt therefore need
  // it to appear twice. A step whose text never shows leaves the position alone and still types
  // its keys.
  std::size_t seen = 0;
  for (const TerminalStep& step : steps) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!step.waitFor.empty() && screen.find(step.waitFor, seen) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      if (!pump(50) && ::waitpid(child, nullptr, WNOHANG) != 0) break;
    }
    if (!step.waitFor.empty()) {
      const auto at = screen.find(step.waitFor, seen);
      if (at != std::string::npos) seen = at + step.waitFor.size();
    }
    // Let the program reach its read before typing, as a person would.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (!step.keys.empty() && ::write(master, step.keys.data(), step.keys.size()) < 0) break;
    // Under job control the signal goes to the foreground job, while there is one.
    const pid_t job = jobControl ? ::tcgetpgrp(master) : child;
    // A negative number signals the whole foreground group. The check for a positive job matters
    // because kill with 0 would hit the test's own process group.
    if (step.signal != 0 && job > 0) ::kill(jobControl ? -job : job, step.signal);
  }
  // Output is still read while waiting, since a program blocked on a full terminal buffer would
  // never end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) pump(20);
  // Still 0 only when the deadline passed; a child killed here is reported as 137 (128 + 9).
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  while (pump(20)) {
  }
  RunResult result;
  // Asked through the master before it closes, and after the program's end, so these are the modes
  // it left behind.
  struct termios modes {};
  result.terminalCooked =
      ::tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
  ::close(master);
  // Kept as the terminal sent it, CR LF included, unlike the error text.
  result.out = screen;
  result.err = withLfLineEnds(readFile(errPath));
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool testingWindowsBuild() {
  const char* launcher = std::getenv("BERMIFIER_LAUNCHER");
  return launcher != nullptr && *launcher != '\0';
}

StubViewer::StubViewer() {
  if (testingWindowsBuild()) return;
  const fs::path script = root_.path() / "viewer";
  // The script's first line of record is its own path in quotes, then the arguments with a space
  // before each, the form expectedCommandLine builds. The loop leaves the last argument in `last`,
  // and the copy keeps the report's bytes even if the file later changes. The temporary stream
  // closes with this statement, so the script is complete before it can be started.
  std::ofstream(script) << "#!/bin/sh\n"
                           "{ printf '\"%s\"' \"$0\"; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo; pwd -P; "
                           "echo \"$0\"; } > \"$BERMIFIER_STUB_RECORD\"\n"
                           "for last in \"$@\"; do :; done\n"
                           "cat -- \"$last\" > \"$BERMIFIER_STUB_RECORD.viewed\"\n";
  fs::permissions(script, fs::perms::owner_all);
}

StubViewer::~StubViewer() = default;

bool StubViewer::available() const {
  if (!testingWindowsBuild()) return true;
  // Wine's own notepad.exe, or a prefix without the stub, cannot be used.
  const char* prefix = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  // Wine's own rule for finding its prefix: WINEPREFIX, else `.wine` in the home folder.
  const fs::path prefixFolder = prefix && *prefix ? fs::path(prefix) : fs::path(home ? home : "/") / ".wine";
  const fs::path notepad = prefixFolder / "drive_c/windows/system32/notepad.exe";
  std::string marker;  // the stub's variable name, as a wide string in its file
  for (char c : std::string_view("BERMIFIER_STUB_RECORD")) marker += {c, '\0'};
  return readFile(notepad).find(marker) != std::string::npos;
}

EnvChanges StubViewer::env() const {
  if (testingWindowsBuild()) {
    // `n` makes Wine take the native file from the prefix over its built-in notepad. The record's
    // path is in Windows form because the stub opens it from inside Wine.
    return {{"WINEDLLOVERRIDES", "notepad.exe=n"}, {"BERMIFIER_STUB_RECORD", windowsPath(root_.path() / "record")}};
  }
  return {{"VISUAL", std::nullopt},
          {"EDITOR", (root_.path() / "viewer").string()},
          {"BERMIFIER_STUB_RECORD", (root_.path() / "record").string()}};
}

std::string StubViewer::expectedCommandLine() const {
  if (testingWindowsBuild()) return "\"notepad.exe\" output.txt";
  return "\"" + (root_.path() / "viewer").string() + "\" output.txt";
}

bool StubViewer::ran() const { return fs::exists(root_.path() / "record"); }

namespace {

// Lines count from 0: the command line is 0, the folder 1, the program's path 2.
std::string recordLine(const fs::path& record, int number) {
  std::istringstream lines(readFile(record));
  std::string line;
  for (int i = 0; i <= number; ++i) std::getline(lines, line);
  return line;
}

}  // namespace

std::string StubViewer::commandLine() const { return recordLine(root_.path() / "record", 0); }

fs::path StubViewer::folder() const {
  const std::string folder = recordLine(root_.path() / "record", 1);
  if (!testingWindowsBuild()) return folder;
  std::error_code ignored;
  // Resolves links, to match what `pwd -P` records on the other build.
  return fs::weakly_canonical(hostPath(folder), ignored);
}

std::string StubViewer::program() const { return recordLine(root_.path() / "record", 2); }

std::string StubViewer::viewed() const { return readFile(root_.path() / "record.viewed"); }

std::string systemErrorText(SystemError error) {
  if (testingWindowsBuild()) {
    switch (error) {
      case SystemError::NotFound: return "File not found.";
      case SystemError::AccessDenied:
      case SystemError::IsFolder: return "Access denied.";
      // Leaves for the second switch, whose wording serves both builds for this case.
      case SystemError::NotRegularFile: break;
    }
  }
  switch (error) {
    case SystemError::NotFound: return std::strerror(ENOENT);
    case SystemError::AccessDenied: return std::strerror(EACCES);
    case SystemError::IsFolder: return std::strerror(EISDIR);
    case SystemError::NotRegularFile: return "Not a regular file";
  }
  return {};
}

std::string windowsPath(const fs::path& path) {
  // Made absolute first, because `Z:` before a relative path would mean a place relative to the
  // drive's current folder. `/tmp/a` becomes `Z:\tmp\a`.
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Undoes windowsPath, also accepting a lower-case drive letter and the `\\?\` prefix:
// `\\?\Z:\tmp\a` gives `/tmp/a`, and a bare `Z:` gives `/`. A path on another drive comes back
// unchanged.
fs::path hostPath(std::string_view windowsPath) {
  if (windowsPath.substr(0, 4) == "\\\\?\\") windowsPath.remove_prefix(4);
  if (windowsPath.size() < 2 || (windowsPath[0] != 'Z' && windowsPath[0] != 'z') || windowsPath[1] != ':') {
    return std::string(windowsPath);  // not on drive Z:, so not a path of this machine
  }
  std::string text(windowsPath.substr(2));
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text.empty() ? "/" : text;
}

// An empty entry makes a blank line: {"a", ""} gives "a", LF, LF.
std::string lines(std::initializer_list<std::string_view> all) {
  std::string out;
  for (std::string_view line : all) {
    out += line;
    out += '\n';
  }
  return out;
}

std::string bannerText() {
  return lines({"======================================================",
                "Platoonix Map Bermifier -- v1.0 by Brulvane",
                "======================================================", "", "Searching for .map files in folder..."});
}

std::string closingText() {
  return lines({"", "======================================================",
                "Finished processing files. Press ENTER to exit...",
                "======================================================", ""});
}

// Without maps the run goes on to the parameter files, so both "not found" prompts stand between
// banner and closing, in that order.
std::string emptyFolderTranscript() {
  return bannerText() +
         lines({"No maps (.map) found in folder! Press ENTER to process .PDT files...", "",
                "Checking for .pdt files...", "", "No PDT files found in folder! Press ENTER to finish..."}) +
         closingText();
}

}  // namespace e2e
