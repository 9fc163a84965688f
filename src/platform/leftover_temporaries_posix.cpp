#include "platform/leftover_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/retry_eintr_posix.h"

namespace platform {

namespace {

// A process that exists, this user's or another's, still runs.
bool stillRuns(std::uint64_t process) {
  if (process == 0 || process > static_cast<std::uint64_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

}  // namespace

TemporaryMaker thisProcessAsMaker() {
  TemporaryMaker maker;
  maker.process = static_cast<std::uint64_t>(::getpid());
  return maker;
}

void removeLeftoverTemporaries() {
  DIR* const folder = retryEintr([] { return ::opendir("."); });
  if (folder == nullptr) return;
  const int descriptor = ::dirfd(folder);
  const std::uint64_t self = thisProcessAsMaker().process;
  while (const dirent* entry = ::readdir(folder)) {
    const std::optional<TemporaryMaker> maker = temporaryMaker(entry->d_name);
    if (!maker || maker->windowsProcess) continue;
    if (maker->process != self && stillRuns(maker->process)) continue;
    struct stat info {};
    if (retryEintr([&] { return ::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW); }) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    // A link put in its place meanwhile is removed itself, never followed;
    // a folder is never removed this way.
    retryEintr([&] { return ::unlinkat(descriptor, entry->d_name, 0); });
  }
  ::closedir(folder);
}

}  // namespace platform
