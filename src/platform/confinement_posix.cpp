#include "platform/confinement_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/file_system_posix.h"
#include "platform/link_kind.h"
#include "platform/posix_error.h"
#include "platform/refusal_reasons.h"
#include "platform/retry_eintr_posix.h"

namespace platform {

namespace {

// Folders are held only to name entries in them: where the system can, with
// a descriptor that needs no right to read the folder and grants none.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// As the system counts links followed in one name.
constexpr int kMostLinks = 40;

SysError readLink(int folder, const std::string& name, std::string& text) {
  char buffer[PATH_MAX];
  const ssize_t length = retryEintr([&] { return ::readlinkat(folder, name.c_str(), buffer, sizeof buffer); });
  if (length < 0) return errnoError(errno);
  if (static_cast<std::size_t>(length) >= sizeof buffer) return errnoError(ENAMETOOLONG);
  text.assign(buffer, static_cast<std::size_t>(length));
  return {};
}

// The components of a relative path, last first, so that the next one is
// taken from the back.
void pushComponents(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) pending.push_back(std::move(*part));
}

// One component at a time, never following a link by the system's walk: a
// link is read and its text walked in turn; ".." goes back to the folder this
// walk came from, and never above the first.
SysError walkBeneath(int folder, std::string_view path, FileHandle& opened) {
  std::vector<FileHandle> held;
  held.emplace_back();
  if (SysError error = duplicateFolder(folder, held.back())) return error;
  std::vector<std::string> pending;
  pushComponents(path, pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (held.size() == 1) return errnoError(EXDEV);
      held.pop_back();
      continue;
    }
    const int at = fdOf(held.back());
    const int fd = retryEintr([&] { return ::openat(at, part.c_str(), kFolderFlags | O_NOFOLLOW); });
    if (fd >= 0) {
      held.emplace_back(fd);
      continue;
    }
    const int reason = errno;
    // A link refuses O_NOFOLLOW in one of these ways, by system.
    if (reason != ELOOP && reason != ENOTDIR && reason != EMLINK) return errnoError(reason);
    std::string text;
    if (readLink(at, part, text)) return errnoError(reason);
    if (++links > kMostLinks) return errnoError(ELOOP);
    if (text.starts_with('/')) return errnoError(EXDEV);
    pushComponents(text, pending);
  }
  opened = std::move(held.back());
  return {};
}

#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
// Cleared for good when the kernel lacks openat2 or a filter forbids it.
bool kernelHasOpenat2 = true;

// Whether the kernel answered; when it did not, `error` is untouched.
bool kernelOpenBeneath(int folder, std::string_view path, FileHandle& opened, SysError& error) {
  if (!kernelHasOpenat2) return false;
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(kFolderFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string text(path);
  // A rename elsewhere while ".." is resolved makes the kernel ask for another try.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const long fd = retryEintr([&] { return ::syscall(SYS_openat2, folder, text.c_str(), &how, sizeof how); });
    if (fd >= 0) {
      opened = FileHandle(static_cast<int>(fd));
      error = {};
      return true;
    }
    if (errno == EAGAIN) continue;
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
      kernelHasOpenat2 = false;
      return false;
    }
    error = errnoError(errno);
    return true;
  }
  return false;
}
#else
bool kernelOpenBeneath(int, std::string_view, FileHandle&, SysError&) { return false; }
#endif

}  // namespace

int fdOf(const FileHandle& file) { return static_cast<int>(file.value()); }

SysError duplicateFolder(int folder, FileHandle& copy) {
  const int fd = retryEintr([&] { return ::fcntl(folder, F_DUPFD_CLOEXEC, 0); });
  if (fd < 0) return errnoError(errno);
  copy = FileHandle(fd);
  return {};
}

SysError openFolderBeneath(int folder, std::string_view path, FileHandle& opened, bool kernelWalk) {
  if (path.empty()) return duplicateFolder(folder, opened);
  SysError error;
  if (kernelWalk && kernelOpenBeneath(folder, path, opened, error)) return error;
  return walkBeneath(folder, path, opened);
}

SysError placeOfName(const std::string& name, Place& place) {
  std::string path = name;
  if (path.size() >= 2 && path[0] == '.' && path[1] == '\\') path.replace(0, 2, "./");
  const std::size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  place.leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  if (folder.empty()) folder = "/";
  // "." is the process's own hold on its working folder, never a walk of
  // names; another folder the caller names is the caller's to trust.
  const int fd = retryEintr([&] { return ::open(folder.c_str(), kFolderFlags); });
  if (fd < 0) return errnoError(errno);
  place.folder = FileHandle(fd);
  return {};
}

SysError whereItLeads(int home, const std::string& leaf, Place& target, bool& isLink) {
  isLink = false;
  struct stat info {};
  if (retryEintr([&] { return ::fstatat(home, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) != 0) {
    return errno == ENOENT ? SysError{} : errnoError(errno);
  }
  if (!S_ISLNK(info.st_mode)) return {};
  isLink = true;
  // The chain is followed as text below the entry's folder: each link's text
  // is read where it lies and joined to the folder text it lies in.
  std::string at;
  std::string name = leaf;
  FileHandle folder;
  if (SysError error = duplicateFolder(home, folder)) return error;
  for (int links = 0;; ++links) {
    if (links > kMostLinks) return errnoError(ELOOP);
    std::string text;
    if (SysError error = readLink(fdOf(folder), name, text)) return error;
    const std::string joined = at.empty() ? text : at + "/" + text;
    const std::size_t slash = joined.find_last_of('/');
    at = slash == std::string::npos ? "" : joined.substr(0, slash);
    name = slash == std::string::npos ? joined : joined.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      // A link to a folder: outside, or of no file's kind.
      at = joined;
      name.clear();
    }
    FileHandle next;
    if (SysError error = text.starts_with('/') ? errnoError(EXDEV) : openFolderBeneath(home, at, next)) {
      // A link that leads nowhere says so wherever it would have led: only
      // looked at, never opened.
      struct stat seen {};
      const int here = fdOf(folder);
      const bool dangling = error.code != EXDEV ||
                            retryEintr([&] { return ::fstatat(here, text.c_str(), &seen, 0); }) != 0;
      if (!dangling) return refusedAs(EACCES, reason::kLinkLeadsOutside);
      if (!namedLikeItsKind(leaf, name)) return refusedAs(EACCES, reason::kLinkToAnotherKind);
      return error.code == EXDEV ? errnoError(errno) : error;
    }
    folder = std::move(next);
    const int now = fdOf(folder);
    const bool found = name.empty() ||
                       retryEintr([&] { return ::fstatat(now, name.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) == 0;
    const int reason = errno;
    if (found && !name.empty() && S_ISLNK(info.st_mode)) continue;
    // The name the chain ends at decides, also for a dangling link.
    if (!namedLikeItsKind(leaf, name)) return refusedAs(EACCES, reason::kLinkToAnotherKind);
    if (!found) return errnoError(reason);
    break;
  }
  target.folder = std::move(folder);
  target.leaf = std::move(name);
  return {};
}

}  // namespace platform
