// The Windows build under Wine, ended at the calls that touch the scenario
// folder: the Wine server killed at its calls on the folder, and the
// program's own process killed at each write, flush, truncation, open,
// rename, link or removal it makes on a file there. The calls are found by
// counting runs under strace and then interrupted, one per run, with
// strace's injection, on a fresh copy of a /B /L folder (two maps, one of
// them asked about, a parameter file). Whatever the point, every map and
// parameter file holds its old bytes or its complete new bytes, every backup
// is absent or complete, nothing beside the folder changes, and a second run
// ends with the bytes of a run never interrupted.
//
// Of the server's calls, those that change the folder and the call after
// each are killed at (WINDOWS_CRASH_MATRIX_EVERY_CALL set: every one): a
// kill at any other call leaves what a kill at one of those leaves. Lean
// by design as well: each worker has a prefix of its own whose server is
// started afresh for each point (the registry copied, drive C: shared), and
// Wine's background services are left out (they never touch the folder and
// cost most of a server's start).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/text_helpers.h"
#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// b.map already holds a section: every run asks, and "A" answers for all.
const std::map<std::string, std::string> kFolder = {
    {"a.map", std::string(kMainMap)},
    {"b.map", std::string(kMapWithSection)},
    {"p.pdt", pdtText()},
};
const std::vector<std::string> kArguments = {"/B", "/L"};
constexpr const char* kAnswers = "\nA\n\n";
const std::string kOutsideBytes = "beside the folder\n";
// The viewer is the prefix's stub; the services are never started.
constexpr const char* kOverrides =
    "notepad.exe=n;services.exe,explorer.exe,winedevice.exe,plugplay.exe,svchost.exe,rpcss.exe,conhost.exe,winemenubuilder.exe=d";
// What the program may do to a file of the folder.
const std::set<std::string> kProgramCalls = {"write",  "pwrite64", "writev",    "pwritev", "fsync",  "fdatasync",
                                             "ftruncate", "openat", "open",     "rename",  "renameat2", "link",
                                             "linkat", "unlink",   "unlinkat"};

bool isTemporary(const std::string& name) { return name.starts_with(".bermifier-") && name.ends_with(".tmp"); }

using Folder = std::map<std::string, std::string>;  // regular files only, name to bytes; others as "<other>"

Folder folderState(const fs::path& folder) {
  Folder state;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    state[name] = entry.is_regular_file() && !entry.is_symlink() ? readFile(entry.path()) : "<other>";
  }
  return state;
}

std::string wineServerProgram() {
  for (const char* path : {"/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "wineserver";
}

// A prefix of its own for a server of its own: the registry copied, drive C:
// (with the stub viewer) that of the prefix the tests were given.
fs::path makePrefix(const fs::path& base, const fs::path& dir) {
  fs::create_directories(dir / "dosdevices");
  for (const char* file : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"}) {
    if (fs::exists(base / file)) fs::copy_file(base / file, dir / file, fs::copy_options::overwrite_existing);
  }
  fs::create_directory_symlink(base / "drive_c", dir / "drive_c");
  fs::create_directory_symlink("../drive_c", dir / "dosdevices" / "c:");
  fs::create_directory_symlink("/", dir / "dosdevices" / "z:");
  return dir;
}

std::vector<std::string> wineEnvironment(const fs::path& prefix) {
  return environmentWith({{"WINEPREFIX", prefix.string()}, {"WINEDLLOVERRIDES", kOverrides}, {"WINEDEBUG", "-all"}});
}

// The child's exit status, once it ends, or once `over` says that the run
// is over (the child's process group is then killed).
int waitUntil(pid_t child, Clock::time_point deadline, const std::function<bool()>& over = {}) {
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline || (over && over())) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t spawn(const fs::path& folder, std::vector<std::string> command, std::vector<std::string> environment,
            const fs::path& in, const fs::path& out) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    const int inFd = ::open(in.c_str(), O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0) ::_exit(125);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    execIn(folder, std::move(command), std::move(environment));
  }
  return child;
}

struct RunEnd {
  int status = -1;
  std::string out;
};

// The program in `root`/scenario through Wine in `prefix`, under `tracer`
// when it is not empty.
RunEnd runProgram(const fs::path& root, const fs::path& prefix, const std::vector<std::string>& tracer,
                  const std::function<bool()>& over = {}) {
  const fs::path in = root / "stdin", out = root / "stdout";
  std::ofstream(in, std::ios::binary) << kAnswers;
  std::vector<std::string> command = tracer;
  for (const std::string& part : commandFor(kArguments)) command.push_back(part);
  const pid_t child = spawn(root / "scenario", std::move(command), wineEnvironment(prefix), in, out);
  RunEnd end;
  end.status = waitUntil(child, Clock::now() + std::chrono::seconds(30), over);
  end.out = readFile(out);
  return end;
}

// A Wine server for `prefix` in the foreground under strace, ready for its
// first client. Gone when the object goes.
class TracedServer {
 public:
  TracedServer(const fs::path& prefix, const fs::path& work, const std::vector<std::string>& straceOptions) {
    std::vector<std::string> command = {"strace"};
    for (const std::string& option : straceOptions) command.push_back(option);
    for (const std::string& part : {wineServerProgram(), std::string("-f"), std::string("-p")}) command.push_back(part);
    std::vector<std::string> environment = environmentWith({{"WINEPREFIX", prefix.string()}, {"WINEDEBUG", "-all"}});
    strace_ = spawn(work, std::move(command), std::move(environment), "/dev/null", work / "server.out");
    // The server is strace's child; it is ready once its socket is there.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    const std::string children = "/proc/" + std::to_string(strace_) + "/task/" + std::to_string(strace_) + "/children";
    while (Clock::now() < deadline) {
      std::istringstream(readFile(children)) >> server_;
      std::error_code ignored;
      if (server_ > 0 && fs::exists("/proc/" + std::to_string(server_) + "/cwd/socket", ignored)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~TracedServer() {
    if (server_ > 0 && !ended_) ::kill(server_, SIGKILL);
    if (!ended_) waitUntil(strace_, Clock::now() + std::chrono::seconds(20));
  }
  // Once the server is gone, its clients can only end: a client waiting for
  // another process may not notice for a long time.
  bool ended() {
    int status = 0;
    if (!ended_ && ::waitpid(strace_, &status, WNOHANG) == strace_) ended_ = true;
    return ended_;
  }
  TracedServer(const TracedServer&) = delete;
  TracedServer& operator=(const TracedServer&) = delete;

 private:
  pid_t strace_ = -1;
  pid_t server_ = -1;
  bool ended_ = false;
};

// A server for the prefix's next runs, ready when this returns; or none.
void startServer(const fs::path& prefix) {
  const std::string command =
      "WINEPREFIX='" + prefix.string() + "' " + wineServerProgram() + " -p </dev/null >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    // Already running: it serves as well.
  }
}
void stopServer(const fs::path& prefix) {
  const std::string server = "WINEPREFIX='" + prefix.string() + "' " + wineServerProgram();
  const std::string command = server + " -k </dev/null >/dev/null 2>&1; " + server + " -w </dev/null >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    // None was running.
  }
}

// A fresh folder with the representative files and an untouched one beside it.
fs::path plantFolder(const fs::path& under) {
  std::string pattern = (under / "point-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path root = pattern;
  fs::create_directory(root / "scenario");
  fs::create_directory(root / "outside");
  std::ofstream(root / "outside" / "kept", std::ios::binary) << kOutsideBytes;
  for (const auto& [name, bytes] : kFolder) std::ofstream(root / "scenario" / name, std::ios::binary) << bytes;
  return root;
}

// One line of strace's output: who made the call, which call, its arguments.
struct TracedCall {
  std::string who;
  std::string call;
  std::string text;
  bool resumed = false;
};

TracedCall parseLine(const std::string& line) {
  TracedCall traced;
  std::size_t at = 0;
  if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
    at = line.find(' ');
    traced.who = line.substr(0, at);
    at = line.find_first_not_of(' ', at);
  }
  if (at == std::string::npos) return traced;
  if (line.compare(at, 5, "<... ") == 0) {
    traced.resumed = true;
    return traced;
  }
  const std::size_t paren = line.find('(', at);
  if (paren == std::string::npos || line[at] == '+' || line[at] == '-') return traced;
  traced.call = line.substr(at, paren - at);
  traced.text = line.substr(paren);
  return traced;
}

// Whether the call names the folder or a file in it, by a path or by a
// descriptor that strace shows with its path. Data written or sent is not
// a name.
bool touchesFolder(const TracedCall& traced, const std::string& folder, const std::string& prefix,
                   bool filesOnly = false) {
  static const std::set<std::string> dataCalls = {"write", "pwrite64", "writev", "pwritev", "read", "pread64",
                                                  "readv", "sendmsg", "recvmsg", "sendto", "recvfrom"};
  std::string text = traced.text;
  if (dataCalls.contains(traced.call)) text = text.substr(0, text.find(','));
  const std::string alias = prefix + "/dosdevices/z:";
  for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += folder.size()) {
    const char after = at + folder.size() < text.size() ? text[at + folder.size()] : '\0';
    if (after != '/' && (filesOnly || (after != '>' && after != '"'))) continue;
    // A descriptor's path counts, not that of the working folder, which
    // strace shows beside every call relative to it.
    if (at >= 1 && text[at - 1] == '<' && !(at >= 9 && text.compare(at - 9, 8, "AT_FDCWD") == 0)) return true;
    if (at >= 1 && text[at - 1] == '"') return true;
    if (at >= alias.size() + 1 && text.compare(at - alias.size(), alias.size(), alias) == 0 &&
        text[at - alias.size() - 1] == '"') {
      return true;
    }
  }
  return false;
}

// Whether the call changes what the folder holds: a name, a file's bytes,
// size, mode or attributes.
bool changesFolder(const TracedCall& traced) {
  static const std::set<std::string> changes = {
      "rename", "renameat", "renameat2", "link",  "linkat",   "unlink",    "unlinkat",  "symlink",  "symlinkat",
      "mkdir",  "mkdirat",  "rmdir",     "write", "pwrite64", "writev",    "pwritev",   "ftruncate", "truncate",
      "fallocate", "fchmod", "fchmodat", "chmod", "fchown",   "fchownat",  "fsetxattr", "setxattr",  "lsetxattr",
      "fremovexattr", "removexattr", "utimensat", "futimesat"};
  if (changes.contains(traced.call)) return true;
  const bool opens = traced.call == "openat" || traced.call == "open" || traced.call == "creat";
  return opens && (traced.text.find("O_CREAT") != std::string::npos || traced.text.find("O_TRUNC") != std::string::npos);
}

struct Point {
  bool server = false;  // the Wine server killed, else the program's own process
  std::string call;
  int nth = 0;           // the call's number among the calls of its name by its process or thread
  std::string seen;      // the call as the counting run showed it
};

// The calls on the folder in a trace, each numbered among the calls of its
// name by the same process or thread, as strace's injection counts. The
// program's are its calls on the folder's files. Of the server's, with
// `everyCall` false, the calls that change the folder and the call on the
// folder that follows each: a kill at any other call leaves the folder as
// a kill at one of those does, the server's changes having gone as far.
struct Counted {
  std::vector<Point> points;
  int calls = 0;    // calls on the folder in all
  int changes = 0;  // of them, those that change it
};

Counted pointsIn(const std::string& log, bool server, const std::string& folder, const std::string& prefix,
                 bool everyCall) {
  Counted counted;
  std::map<std::pair<std::string, std::string>, int> seen;
  bool afterChange = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const TracedCall traced = parseLine(line);
    if (traced.call.empty() || traced.resumed) continue;
    const int nth = ++seen[{traced.who, traced.call}];
    if (!server && !kProgramCalls.contains(traced.call)) continue;
    if (!touchesFolder(traced, folder, prefix, !server)) continue;
    ++counted.calls;
    const bool change = changesFolder(traced);
    counted.changes += change;
    if (!server || everyCall || change || afterChange) {
      counted.points.push_back({server, traced.call, nth, line.substr(0, 200)});
    }
    afterChange = change;
  }
  return counted;
}

// Whether strace's log shows the process killed at a call of the point's
// name on the folder, not somewhere else.
bool killedThere(const std::string& log, const Point& point, const std::string& folder, const std::string& prefix) {
  std::map<std::string, TracedCall> last;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const TracedCall traced = parseLine(line);
    if (line.find("+++ killed by SIGKILL +++") != std::string::npos) {
      const auto it = last.find(traced.who);
      if (it != last.end() && it->second.call == point.call &&
          touchesFolder(it->second, folder, prefix, !point.server)) {
        return true;
      }
      continue;
    }
    if (!traced.call.empty()) last[traced.who] = traced;
  }
  return false;
}

struct Reference {
  Folder before;
  Folder after;
  RunEnd end;
};

// What is wrong with the folder after the run ended at a point.
std::vector<std::string> damageAfter(const Reference& reference, const Folder& now) {
  std::vector<std::string> damage;
  for (const auto& [name, bytes] : now) {
    if (isTemporary(name) || name == "output.txt") continue;  // a kill leaves these; no scan takes them for files
    const bool backup = name.ends_with(".bak");
    const auto before = reference.before.find(backup ? name.substr(0, name.size() - 4) : name);
    const auto after = reference.after.find(name);
    if (before == reference.before.end() || after == reference.after.end()) {
      damage.push_back("an entry " + name + " that no run makes");
    } else if (backup ? bytes != after->second : bytes != before->second && bytes != after->second) {
      damage.push_back(name + " holds " + std::to_string(bytes.size()) + " bytes, neither its old nor its new content");
    }
  }
  for (const auto& [name, bytes] : reference.before) {
    if (!now.contains(name)) damage.push_back(name + " is gone");
  }
  return damage;
}

struct Outcome {
  std::vector<std::string> problems;
  bool reached = false;
};

// Each point in a prefix of its own: a server stuck by a kill holds up no
// other point, and every point starts from a server just started.
Outcome tryPoint(const Reference& reference, const Point& point, const fs::path& work, const fs::path& prefix) {
  const fs::path root = plantFolder(work);
  const std::string folder = (root / "scenario").string();
  const fs::path log = root / "trace";
  const std::vector<std::string> inject = {"-qq", "-y", "-o", log.string(), "-e", "trace=" + point.call,
                                           "-e", "inject=" + point.call + ":signal=SIGKILL:when=" + std::to_string(point.nth)};
  Outcome outcome;
  if (point.server) {
    TracedServer server(prefix, root, inject);
    runProgram(root, prefix, {}, [&server] { return server.ended(); });
  } else {
    startServer(prefix);  // not one the traced program starts, which the tracing would follow
    std::vector<std::string> tracer = {"strace", "-f"};
    tracer.insert(tracer.end(), inject.begin(), inject.end());
    runProgram(root, prefix, tracer);
  }
  outcome.reached = killedThere(readFile(log), point, folder, prefix.string());
  outcome.problems = damageAfter(reference, folderState(root / "scenario"));
  const Folder outside = folderState(root / "outside");
  if (outside != Folder{{"kept", kOutsideBytes}}) outcome.problems.push_back("the folder beside it changed");
  std::set<std::string> rootEntries;
  for (const auto& entry : fs::directory_iterator(root)) rootEntries.insert(entry.path().filename().string());
  rootEntries.erase("server.out");
  if (rootEntries != std::set<std::string>{"outside", "scenario", "stdin", "stdout", "trace"}) {
    outcome.problems.push_back("something appeared beside the folder");
  }

  // The second run, never interrupted, finishes the work.
  const RunEnd again = runProgram(root, prefix, {});
  stopServer(prefix);
  if (again.status != 0) outcome.problems.push_back("the second run ended with status " + std::to_string(again.status));
  Folder finished = folderState(root / "scenario");
  std::erase_if(finished, [](const auto& item) { return isTemporary(item.first) || item.first == "output.txt"; });
  Folder expected = reference.after;
  expected.erase("output.txt");
  if (finished != expected) outcome.problems.push_back("after the second run the folder is not as after one run");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return outcome;
}

TEST(WindowsCrashMatrix, KilledAtEveryCallOnTheFolderNoFileIsDamaged) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "the POSIX build's calls are ended by CrashMatrix";
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const char* given = std::getenv("WINEPREFIX");
  if (given == nullptr || !fs::exists(fs::path(given) / "system.reg")) {
    GTEST_SKIP() << "no Wine prefix given (scripts/test.sh makes one)";
  }
  const fs::path base = given;
  std::string pattern = (fs::temp_directory_path() / "bermifier-wincrash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path work = pattern;

  // An uninterrupted run, and the counting runs: the server's calls, then
  // the program's.
  Reference reference;
  std::vector<Point> points;
  Counted serverCalls;
  // Every call of the server, or (the default, for a test run's time) the
  // calls that differ in what a kill there leaves.
  const bool everyCall = std::getenv("WINDOWS_CRASH_MATRIX_EVERY_CALL") != nullptr;
  const fs::path counting = makePrefix(base, work / "prefix-counting");
  {
    const fs::path root = plantFolder(work);
    reference.before = folderState(root / "scenario");
    reference.end = runProgram(root, counting, {});
    reference.after = folderState(root / "scenario");
    stopServer(counting);
    fs::remove_all(root);
  }
  ASSERT_EQ(reference.end.status, 0) << reference.end.out;
  {
    const fs::path root = plantFolder(work);
    {
      TracedServer server(counting, root, {"-qq", "-y", "-o", (root / "server-calls").string()});
      runProgram(root, counting, {});
    }
    serverCalls = pointsIn(readFile(root / "server-calls"), true, (root / "scenario").string(), counting.string(),
                           everyCall);
    points = serverCalls.points;
    fs::remove_all(root);
  }
  {
    const fs::path root = plantFolder(work);
    const fs::path calls = root / "program-calls";
    std::string traced = "trace=";
    for (const std::string& call : kProgramCalls) traced += call + ",";
    traced.pop_back();
    startServer(counting);
    runProgram(root, counting, {"strace", "-f", "-qq", "-y", "-o", calls.string(), "-e", traced});
    stopServer(counting);
    const std::vector<Point> own =
        pointsIn(readFile(calls), false, (root / "scenario").string(), counting.string(), true).points;
    points.insert(points.end(), own.begin(), own.end());
    fs::remove_all(root);
  }
  ASSERT_GT(points.size(), 10u) << "the counting runs found too few calls on the folder";
  const auto started = Clock::now();

  std::atomic<std::size_t> next{0};
  std::mutex lock;
  int damaged = 0, missed = 0, serverPoints = 0;
  std::vector<std::string> report;
  const char* parallel = std::getenv("CRASH_MATRIX_JOBS");
  // Most of a point is waiting for processes to start: four at a time even
  // on two cores.
  const unsigned jobs = parallel ? static_cast<unsigned>(std::atoi(parallel)) : 4u;
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < std::max(1u, jobs); ++j) {
    workers.emplace_back([&, j] {
      const fs::path prefix = makePrefix(base, work / ("prefix-" + std::to_string(j)));
      for (std::size_t i; (i = next++) < points.size();) {
        const Point& point = points[i];
        // The calls of other threads and processes may come in another
        // order: a kill that struck elsewhere is tried again.
        Outcome outcome;
        for (int attempt = 0; attempt < 3 && !outcome.reached; ++attempt) {
          outcome = tryPoint(reference, point, work, prefix);
        }
        const std::lock_guard<std::mutex> held(lock);
        serverPoints += point.server;
        const std::string where = std::string(point.server ? "server " : "program ") + point.call + " #" +
                                  std::to_string(point.nth) + " (" + point.seen + ")";
        if (!outcome.reached) {
          ++missed;
          report.push_back(where + ": not killed there");
        }
        if (outcome.problems.empty()) continue;
        damaged += static_cast<int>(outcome.problems.size());
        std::string text = where + ":";
        for (const std::string& problem : outcome.problems) text += "\n    " + problem;
        report.push_back(text);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::error_code ignored;
  fs::remove_all(work, ignored);

  std::sort(report.begin(), report.end());
  for (const std::string& text : report) ADD_FAILURE() << text;
  EXPECT_EQ(missed, 0) << "kill points the run never reached";
  std::printf("the Wine server: %d calls on the folder, %d of them changes; killed at %d of them%s\n",
              serverCalls.calls, serverCalls.changes, serverPoints,
              everyCall ? "" : " (each change and the call after it)");
  std::printf("the program: killed at its %zu calls on the folder's files\n",
              points.size() - static_cast<std::size_t>(serverPoints));
  std::printf("%.0f s for the kill points\n", std::chrono::duration<double>(Clock::now() - started).count());
  std::printf("windows crash matrix: %zu kill points, %d files damaged\n", points.size(), damaged);
  EXPECT_EQ(damaged, 0);
}

}  // namespace
}  // namespace e2e
