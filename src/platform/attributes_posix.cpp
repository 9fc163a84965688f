#include "platform/attributes_posix.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "platform/posix_error.h"
#include "platform/retry_eintr_posix.h"

namespace platform {

namespace {

bool refusal(int code) {
  return code == EPERM || code == EACCES || code == ENOTSUP || code == EOPNOTSUPP || code == ENODATA;
}

#ifdef __linux__
// Read through a descriptor of the file itself, never through its name: no
// second walk to it. A file we may no longer read keeps its attributes to
// itself, as the system decides.
SysError copyExtendedAttributes(int fd, int folder, const std::string& leaf) {
  const int source = retryEintr([&] {
    return ::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  });
  if (source < 0) return refusal(errno) ? SysError{} : errnoError(errno);
  const FileHandle original(source);
  // Most files have no attribute or a few: the list is read into the stack
  // first, and only a longer one gets room of its own.
  char listed[4096];
  std::string longer;
  const char* names = listed;
  ssize_t length = retryEintr([&] { return ::flistxattr(source, listed, sizeof listed); });
  if (length < 0 && errno == ERANGE) {
    const ssize_t needed = retryEintr([&] { return ::flistxattr(source, nullptr, 0); });
    longer.resize(static_cast<std::size_t>(std::max<ssize_t>(needed, 0)));
    length = retryEintr([&] { return ::flistxattr(source, longer.data(), longer.size()); });
    names = longer.data();
  }
  if (length < 0 && !refusal(errno)) return errnoError(errno);
  for (std::size_t at = 0; length > 0 && at < static_cast<std::size_t>(length);) {
    const char* attribute = names + at;
    at += ::strnlen(attribute, static_cast<std::size_t>(length) - at) + 1;
    const ssize_t size = retryEintr([&] { return ::fgetxattr(source, attribute, nullptr, 0); });
    std::string value(static_cast<std::size_t>(std::max<ssize_t>(size, 0)), '\0');
    const ssize_t got = retryEintr([&] { return ::fgetxattr(source, attribute, value.data(), value.size()); });
    if (got < 0) {
      if (refusal(errno)) continue;
      return errnoError(errno);
    }
    if (retryEintr([&] { return ::fsetxattr(fd, attribute, value.data(), static_cast<std::size_t>(got), 0); }) != 0 &&
        !refusal(errno)) {
      return errnoError(errno);
    }
  }
  return {};
}
#endif

}  // namespace

SysError takeOverAttributes(int fd, int folder, const std::string& leaf, const struct stat& info) {
  if (retryEintr([&] { return ::fchown(fd, info.st_uid, info.st_gid); }) != 0 &&
      retryEintr([&] { return ::fchown(fd, static_cast<uid_t>(-1), info.st_gid); }) != 0) {
    // Neither: the copy is ours, with our group, as any copy would be.
  }
#ifdef __linux__
  if (SysError error = copyExtendedAttributes(fd, folder, leaf)) return error;
#else
  (void)folder;
  (void)leaf;
#endif
  if (retryEintr([&] { return ::fchmod(fd, info.st_mode & 07777); }) != 0) return errnoError(errno);
  return {};
}

}  // namespace platform
