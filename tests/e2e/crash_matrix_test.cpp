// A representative run (three maps, one of them asked about, two parameter
// files, backups and the report) ended at every system call it makes:
// killed there, or that call made to fail. Whatever the point, every map and
// parameter file holds its old bytes or its complete new bytes, every backup
// is absent or complete, nothing beside the folder changes, and a second run
// with the same answers ends with the bytes of a run never interrupted.
// The system calls are counted and interrupted with strace.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crash_run.h"
#include "fixtures/text_helpers.h"
#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// One place to end the run: the nth call of a system call, and what strace
// does there.
struct Point {
  std::string call;
  int nth = 0;
  std::string action;  // "signal=SIGKILL", "error=EIO", ...
  int error = 0;       // the errno injected, 0 for a kill
  bool consoleRead = false;  // a read of standard input
};

struct Reference {
  Folder before;  // the folder as planted
  Folder after;   // the folder after a run never interrupted
  RunEnd end;
  std::vector<std::string> calls;  // the system calls of the run, in order
  std::vector<bool> consoleReads;  // for each, whether it reads standard input
  std::size_t mainStarts = 0;      // the first call the program's own code makes
};

std::vector<std::string> scanNames() {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : kFolder) names.push_back(".\\" + name);
  return names;
}

// The handler's second line for an error the run may end with when `error`
// was injected: the specified kinds, with the injected error's text where the
// message carries the system's reason.
bool specifiedFailure(const std::string& line, const Point& point) {
  const std::string reason = std::strerror(point.error);
  if (line == "FileWriteError: Stream write error") return true;
  if (line == "InputOutputError: " + reason || line == "InputOutputError: Console input ended") return true;
  if (point.error == ENOSPC && line == "InputOutputError: Disk Full") return true;
  for (const std::string& name : scanNames()) {
    if (line == "FileOpenError: Unable to open file \"" + name + "\": " + reason) return true;
    if (line == "FileCreateError: Unable to create file \"" + name + "\": " + reason) return true;
  }
  if (line.starts_with("ProcessStartError: Failed to execute \"") &&
      line.ends_with("error code: " + std::to_string(point.error))) {
    return true;
  }
  const std::set<std::string> memoryCalls = {"mmap", "brk", "mremap", "munmap"};
  return memoryCalls.contains(point.call) && line == "OutOfMemoryError: Out of memory";
}

// What is wrong with the folder after the run ended at `point` (empty when
// nothing is).
std::vector<std::string> damageAfter(const Reference& reference, const Folder& now, bool temporariesAllowed) {
  std::vector<std::string> damage;
  for (const auto& [name, state] : now) {
    if (isTemporary(name)) {
      if (!temporariesAllowed) damage.push_back("the temporary " + name + " was left behind");
      continue;
    }
    if (name == "output.txt") continue;  // a report is left as far as it got
    const bool backup = name.ends_with(".bak");
    const std::string original = backup ? name.substr(0, name.size() - 4) : name;
    const auto before = reference.before.find(original);
    const auto after = reference.after.find(name);
    if (before == reference.before.end() || after == reference.after.end()) {
      damage.push_back("an entry " + name + " that no run makes");
    } else if (backup ? state != after->second : state != before->second && state != after->second) {
      damage.push_back(name + " holds " + std::to_string(state.bytes.size()) + " bytes of mode " +
                       std::to_string(state.mode & 07777) + ", neither its old nor its complete new content");
    }
  }
  for (const auto& [name, state] : reference.before) {
    if (!now.contains(name)) damage.push_back(name + " is gone");
  }
  return damage;
}

// What went wrong at a point, in words: files damaged (a map, a parameter
// file or a backup neither old nor complete, a temporary left where it could
// have been removed, the folder beside touched, a second run that cannot
// finish the work), and wrong outcomes, where the files are sound but the
// run did not end as it must: an interrupted call (EINTR) that changed the
// run in any way instead of being repeated; a failed read of standard input
// that did not end the run with an InputOutputError naming the system's
// reason (taken for the end of input, it ends 0 with no report); a failure
// that ended the run with an unspecified error or status; and a failure the
// run passed over, ending 0 with the transcript of a run that never failed
// but with other files.
struct PointProblems {
  std::vector<std::string> damage, wrong;
};

PointProblems tryPoint(const Reference& reference, const Point& point, bool& ended) {
  const TempFolder scratch;
  const fs::path root = plantFolder(scratch);
  const std::vector<std::string> tracer = {
      "strace", "-qq", "-o", "/dev/null", "-e", "trace=" + point.call,
      "-e", "inject=" + point.call + ":" + point.action + ":when=" + std::to_string(point.nth)};
  const RunEnd end = runProgram(root, tracer);
  PointProblems found;
  std::vector<std::string>& problems = found.damage;
  const bool killed = point.error == 0;
  ended = killed ? end.status == 128 + SIGKILL : true;
  if (!killed) {
    const bool unchanged = end.status == reference.end.status && end.out == reference.end.out;
    const bool sameFiles = folderState(root / "scenario") == reference.after;
    if (point.error == EINTR) {
      if (!unchanged || !sameFiles) {
        found.wrong.push_back("an interrupted call changed the run: status " + std::to_string(end.status) + ", " +
                              secondLine(end.err));
      }
    } else if (point.consoleRead && (end.status != 217 || secondLine(end.err) != "InputOutputError: " +
                                                                                  std::string(std::strerror(point.error)))) {
      found.wrong.push_back("a failed read of the input ended the run with status " + std::to_string(end.status) +
                            " and " + (end.err.empty() ? std::string("no report") : secondLine(end.err)));
    } else if (end.status == 217) {
      if (!end.err.starts_with("An unhandled exception occurred at $") || !specifiedFailure(secondLine(end.err), point)) {
        found.wrong.push_back("ended with an unspecified error: " + end.err.substr(0, 300));
      }
    } else if (end.status != 0) {
      found.wrong.push_back("ended with status " + std::to_string(end.status) + ": " + end.err.substr(0, 300));
    } else if (unchanged && !sameFiles) {
      found.wrong.push_back("a failure passed over: the run ended as if nothing failed, with other files");
    }
  }
  // A temporary may stay only where nothing could remove it.
  const bool temporariesAllowed = killed || point.call == "unlink";
  for (const std::string& damage : damageAfter(reference, folderState(root / "scenario"), temporariesAllowed)) {
    problems.push_back(damage);
  }
  const Folder outside = folderState(root / "outside");
  if (outside.size() != 1 || !outside.contains("kept") || outside.at("kept").bytes != kOutsideBytes) {
    problems.push_back("the folder beside it changed");
  }
  std::set<std::string> rootEntries;
  for (const auto& entry : fs::directory_iterator(root)) rootEntries.insert(entry.path().filename().string());
  if (rootEntries != std::set<std::string>{"outside", "scenario", "stderr", "stdin", "stdout"}) {
    problems.push_back("something appeared beside the folder");
  }

  // The second run, never interrupted, finishes the work: the same bytes as
  // a run that never was, whatever a kill left behind, the temporaries of
  // the run that was killed removed.
  const RunEnd again = runProgram(root, {});
  if (again.status != 0) problems.push_back("the second run ended with status " + std::to_string(again.status));
  Folder finished = folderState(root / "scenario");
  finished.erase("output.txt");
  Folder expected = reference.after;
  expected.erase("output.txt");
  // A parameter file whose backup failed was patched all the same, after a
  // warning: the next run backs up the patched file.
  for (const auto& [name, bytes] : kFolder) {
    if (end.out.find("Warning: Could not back up file .\\" + name + "!") != std::string::npos) {
      expected[name + ".bak"].bytes = reference.after.at(name).bytes;
    }
  }
  for (const auto& [name, state] : expected) {
    const auto it = finished.find(name);
    if (it == finished.end()) {
      problems.push_back("after the second run " + name + " is missing");
    } else if (it->second != state) {
      problems.push_back("after the second run " + name + " is not as after an uninterrupted run");
    }
  }
  for (const auto& [name, state] : finished) {
    if (!expected.contains(name)) problems.push_back("after the second run there is " + name);
  }
  return found;
}

bool straceAvailable() { return std::system("strace -V >/dev/null 2>&1") == 0; }

Reference takeReference() {
  Reference reference;
  const TempFolder scratch;
  const fs::path root = plantFolder(scratch);
  reference.before = folderState(root / "scenario");
  const fs::path log = root / "calls";
  reference.end = runProgram(root, {"strace", "-qq", "-o", log.string()});
  reference.after = folderState(root / "scenario");
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    const auto paren = line.find('(');
    if (line.empty() || line[0] == '-' || line[0] == '+' || paren == std::string::npos) continue;
    // The program's own first acts: it sets its signals up, then asks whether
    // its input is a terminal.
    if (reference.mainStarts == 0 && (line.starts_with("rt_sigaction(SIGXFSZ") || line.starts_with("ioctl(0,"))) {
      reference.mainStarts = reference.calls.size();
    }
    reference.calls.push_back(line.substr(0, paren));
    reference.consoleReads.push_back(line.starts_with("read(0,"));
  }
  return reference;
}

// Kills at every call; failures from the program's own first call on: EIO at
// every call, ENOSPC at every write, EINTR at every call that may be
// interrupted.
std::vector<Point> allPoints(const Reference& reference) {
  std::vector<Point> points;
  std::map<std::string, int> seen, seenBeforeMain;
  for (std::size_t i = 0; i < reference.calls.size(); ++i) {
    const std::string& call = reference.calls[i];
    const int nth = ++seen[call];
    if (call == "execve") continue;  // the program is not there yet
    points.push_back({call, nth, "signal=SIGKILL", 0});
    if (i < reference.mainStarts) continue;
    // Calls that cannot fail with an error code (the C library trusts them
    // not to), or after which there is nothing to fail.
    static const std::set<std::string> infallible = {"exit_group", "umask", "brk", "futex", "getpid", "gettid",
                                                     "getuid", "geteuid", "getgid", "getegid"};
    if (infallible.contains(call)) continue;
    const bool consoleRead = reference.consoleReads[i];
    points.push_back({call, nth, "error=EIO", EIO, consoleRead});
    if (call == "write" || call == "writev" || call == "pwrite64") points.push_back({call, nth, "error=ENOSPC", ENOSPC});
    static const std::set<std::string> interruptible = {"read",   "write",   "writev", "close", "wait4",
                                                         "poll",   "openat",  "openat2", "open", "fsync",
                                                         "fdatasync", "ftruncate", "linkat", "renameat2"};
    if (interruptible.contains(call)) points.push_back({call, nth, "error=EINTR", EINTR, consoleRead});
  }
  return points;
}

TEST(CrashMatrix, EndedAtEverySystemCallNoFileIsDamaged) {
  if (testingWindowsBuild()) GTEST_SKIP() << "system calls are traced on the POSIX build; the Windows build's kills are WindowsKills";
  if (!straceAvailable()) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  if (underAddressSanitizer()) GTEST_SKIP() << "the sanitizer's runtime makes calls of its own that it may not fail";
  const Reference reference = takeReference();
  ASSERT_EQ(reference.end.status, 0) << reference.end.err;
  ASSERT_GT(reference.mainStarts, 0u) << "the program's first call was not found in the trace";
  // Without them the console's read errors would go untried.
  ASSERT_TRUE(std::ranges::count(reference.consoleReads, true) > 0) << "no read of standard input in the trace";
  const std::vector<Point> points = allPoints(reference);

  std::atomic<std::size_t> next{0};
  std::mutex lock;
  int kills = 0, errors = 0, damaged = 0, wrong = 0, missed = 0;
  std::vector<std::string> report;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < points.size();) {
      const Point& point = points[i];
      bool ended = false;
      const PointProblems problems = tryPoint(reference, point, ended);
      const std::lock_guard<std::mutex> held(lock);
      (point.error == 0 ? kills : errors) += 1;
      if (!ended) {
        ++missed;
        report.push_back(point.call + " #" + std::to_string(point.nth) + ": never reached");
      }
      if (problems.damage.empty() && problems.wrong.empty()) continue;
      damaged += static_cast<int>(problems.damage.size());
      wrong += static_cast<int>(problems.wrong.size());
      std::string text = point.call + " #" + std::to_string(point.nth) + " " + point.action + ":";
      for (const std::string& problem : problems.damage) text += "\n    " + problem;
      for (const std::string& problem : problems.wrong) text += "\n    " + problem;
      report.push_back(text);
    }
  };
  const char* parallel = std::getenv("CRASH_MATRIX_JOBS");
  const unsigned jobs = parallel ? static_cast<unsigned>(std::atoi(parallel))
                                 : std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < std::max(1u, jobs); ++j) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();

  std::sort(report.begin(), report.end());
  for (const std::string& text : report) ADD_FAILURE() << text;
  // A kill that never came means the run took another road than the traced one.
  EXPECT_EQ(missed, 0) << "kill points the run never reached";
  std::printf("crash matrix: %d kill points, %d error points, %d files damaged, %d wrong outcomes\n", kills, errors,
              damaged, wrong);
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace e2e
