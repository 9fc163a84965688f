/*
 * Forks the program under test with its three standard streams on pipes, so that a test can act
 * while the program waits at a prompt. In the child, startChild puts the pipes and limits in place
 * and then execs. In the parent, runWithPrompts goes through the steps, with pump collecting both
 * output streams, then closes standard input, drains what is left and reaps the child. SmallDisk
 * is separate from that path: it mounts a tmpfs over the scenario folder before a run, so that a
 * full or read-only disk can be met for real.
 */
#include "prompt_run.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace e2e {

namespace fs = std::filesystem;

namespace {

constexpr auto kStepTimeLimit = std::chrono::seconds(20);

// Runs in the forked child and never returns: it ends in exec or in _exit. SIGPIPE goes back to
// its default because the parent ignores it, and an ignored signal would stay ignored across exec.
[[noreturn]] void startChild(const fs::path& folder, std::vector<std::string> command,
                             std::vector<std::string> environment, const ChildLimits& limits, int in, int out,
                             int err) {
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The copies made by dup2 do not carry the close-on-exec flag, so they survive exec. A
  // descriptor of 2 or below is left open, since closing it would close a standard stream.
  for (int fd : {in, out, err}) {
    if (fd > 2) ::close(fd);
  }
  ::signal(SIGPIPE, SIG_DFL);
  // With SIGXFSZ ignored, a write past the limit fails with an error; with the default action it
  // kills the process. Either setting is inherited through exec. A negative limit means none is
  // set.
  if (limits.fileSizeBytes >= 0) {
    const struct rlimit limit {static_cast<rlim_t>(limits.fileSizeBytes), static_cast<rlim_t>(limits.fileSizeBytes)};
    ::signal(SIGXFSZ, limits.sizeLimitSignals ? SIG_DFL : SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limits.addressSpaceBytes >= 0) {
    const struct rlimit limit {static_cast<rlim_t>(limits.addressSpaceBytes),
                               static_cast<rlim_t>(limits.addressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // Both capabilities have to go: either one alone would still let root read a file whose
  // permission bits forbid it. Status 124 marks a failure here, before the program has started.
  if (limits.permissionBitsHold && ::geteuid() == 0) {
    // Dropped from the bounding set, the powers are gone once root execs.
    if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
      ::_exit(124);
    }
  }
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  // The capability step above needs root as well, so it comes first. Status 123 marks a failure
  // here.
  if (limits.userId >= 0) {
    std::vector<gid_t> groups(limits.groups.begin(), limits.groups.end());
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(static_cast<gid_t>(limits.groupId)) != 0 ||
        ::setuid(static_cast<uid_t>(limits.userId)) != 0) {
      ::_exit(123);
    }
  }
  execIn(folder, std::move(command), std::move(environment));
}

// Reads what is there on either stream, waiting at most timeoutMs. A stream
// that ended is set to -1; false once both have.
bool pump(int (&fds)[2], std::string& outText, std::string& errText, int timeoutMs) {
  // poll skips negative descriptors and reports no events for them, so a stream that has ended can
  // stay in the array.
  struct pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  if (::poll(polled, 2, timeoutMs) > 0) {
    for (int i = 0; i < 2; ++i) {
      // A hang-up or error counts as readable too, because only the read that follows tells
      // leftover data from the end of the stream.
      if (fds[i] < 0 || (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[1 << 16];
      const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      // One read takes at most 65536 bytes per stream; the rest waits for the next call. An
      // interrupted read leaves the stream open, while any other failure ends it just as end of
      // file does.
      if (n > 0) {
        (i == 0 ? outText : errText).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  return fds[0] >= 0 || fds[1] >= 0;
}

}  // namespace

bool permissionBitsCanHold() {
  if (::geteuid() != 0) return true;
  // A capability dropped from the bounding set cannot be put back, so the attempt is made in a
  // throwaway child and this process keeps its powers.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) ::_exit(::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult runWithPrompts(const Scenario& scenario, const std::vector<std::string>& arguments,
                         const std::vector<PromptStep>& steps, const ChildLimits& limits, const EnvChanges& env) {
  std::vector<std::string> command = commandFor(arguments);
  std::vector<std::string> environment = environmentWith(env);
  // Close-on-exec keeps the parent's pipe ends out of the program. If it held the writing end of
  // its own standard input, it would never see that input end.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A program that ended early must not end the test when it is typed at.
  ::signal(SIGPIPE, SIG_IGN);
  // A Wine server started by a limited run would be limited too: have one
  // running first (this fails harmlessly when one is).
  if (limits.fileSizeBytes >= 0 && testingWindowsBuild()) {
    // This has to come before the fork, where the limits do not yet apply. The server keeps
    // running for 30 seconds after its last client, which carries it over to the run below.
    [[maybe_unused]] const int ignored = std::system("wineserver -p30 </dev/null >/dev/null 2>&1");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) startChild(scenario.folder(), std::move(command), std::move(environment), limits, in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  std::string outText, errText;
  int streams[2] = {out[0], err[0]};
  // Offset in outText just past the last match. Two steps that wait for the same prompt therefore
  // need it to appear twice.
  std::size_t seen = 0;
  for (const PromptStep& step : steps) {
    // The time limit starts afresh with each step, so a slow step takes nothing from the next one.
    const auto deadline = std::chrono::steady_clock::now() + kStepTimeLimit;
    bool open = true;
    // An empty waitFor skips the wait, and the search below then matches at once at the current
    // offset. Otherwise the loop ends on a match, on both streams ending or on the deadline.
    while (!step.waitFor.empty() && outText.find(step.waitFor, seen) == std::string::npos && open &&
           std::chrono::steady_clock::now() < deadline) {
      open = pump(streams, outText, errText, 20);
    }
    const auto at = outText.find(step.waitFor, seen);
    if (at == std::string::npos) break;  // the program never got there: the test sees why
    seen = at + step.waitFor.size();
    if (step.act) step.act();
    // A write to a program that has already gone returns an error instead of raising SIGPIPE; the
    // steps stop there and its output is still collected.
    if (!step.input.empty() && ::write(in[1], step.input.data(), step.input.size()) < 0) break;
  }
  ::close(in[1]);

  // One deadline covers both draining the streams and waiting for the exit, since a program may
  // close its streams well before it ends.
  const auto deadline = std::chrono::steady_clock::now() + kProcessTimeLimit;
  while (pump(streams, outText, errText, 20) && std::chrono::steady_clock::now() < deadline) {
  }
  int status = 0;
  // waitpid returns 0 only while the child is still running. Once one of these calls has reaped
  // it, later calls fail with -1, so status keeps its value and the kill is not reached.
  if (::waitpid(child, &status, WNOHANG) == 0) {
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
  }
  for (int fd : streams) {
    if (fd >= 0) ::close(fd);
  }

  RunResult result;
  result.out = withLfLineEnds(outText);
  result.err = withLfLineEnds(errText);
  // A death by signal is reported the way a shell does it: SIGKILL, signal 9, becomes 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return result;
}

SmallDisk::SmallDisk(const Scenario& scenario, long bytes, long entries) : folder_(scenario.folder().string()) {
  // Once per test process: its mounts stay its own and its children's.
  static const bool privateMounts = [] {
    // A new namespace may still share mount events with the old one, so everything from the root
    // down is made private before anything is mounted.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  if (!privateMounts) return;
  // With 65536 bytes and 10 entries this gives "size=65536,nr_inodes=10,mode=0755".
  const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(entries) + ",mode=0755";
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A detached unmount succeeds even while something still has the folder in use.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fillSpace() const {
  const std::string name = folder_ + "/fill-space";
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + name);
  const std::string block(1 << 16, 'f');
  std::size_t piece = block.size();
  // Smaller and smaller writes use up the last partial page too.
  while (piece > 0) {
    // A short write counts as progress and the same size is tried again. Each ENOSPC halves the
    // piece, from 65536 down to 1 and then to 0, which ends the loop.
    if (::write(fd, block.data(), piece) < 0) {
      if (errno != ENOSPC) break;
      piece /= 2;
    }
  }
  ::close(fd);
}

void SmallDisk::fillEntries() const {
  for (int i = 0;; ++i) {
    const std::string name = folder_ + "/fill-" + std::to_string(i);
    // The files stay empty, so they use up entries and not space. O_EXCL turns a name that already
    // exists into an exception instead of counting it as a new entry.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != ENOSPC) throw std::runtime_error("cannot create " + name);
      return;
    }
    ::close(fd);
  }
}

void SmallDisk::freeSpace() const { ::unlink((folder_ + "/fill-space").c_str()); }

void SmallDisk::makeReadOnly() const {
  // A remount sets the flags anew, so nosuid and nodev are repeated here to keep them.
  if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    throw std::runtime_error("cannot make " + folder_ + " read-only");
  }
}

bool underAddressSanitizer() {
  // The sanitizer build may run another build's test program against its own.
  if (const char* sanitized = std::getenv("BERMIFIER_PROGRAM_SANITIZED"); sanitized != nullptr && *sanitized != '\0') {
    // An empty variable counts as unset, and the answer then depends on how this test program
    // itself was compiled.
    return true;
  }
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace e2e
