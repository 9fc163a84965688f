/*
 * Creates an empty report file: the old entry is checked and unlinked, then a new one is opened
 * exclusively, all through one folder descriptor, so the steps cannot land in different folders.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/confinement_posix.h"
#include "platform/file_system.h"
#include "platform/posix_error.h"
#include "platform/retry_eintr_posix.h"

namespace platform {

SysError createReport(const std::string& name, FileHandle& file) {
  Place place;
  if (SysError error = placeOfName(name, place)) return error;
  const int folder = fdOf(place.folder);
  const char* leaf = place.leaf.c_str();
  struct stat info {};
  if (retryEintr([&] { return ::fstatat(folder, leaf, &info, AT_SYMLINK_NOFOLLOW); }) != 0) {
    if (errno != ENOENT) return errnoError(errno);
  } else {
    // A symbolic link is refused here too, because the lookup describes the link itself.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) return errnoError(EACCES);
  }
  // Always a new file: emptying the old one would empty every other name it has.
  if (retryEintr([&] { return ::unlinkat(folder, leaf, 0); }) != 0 && errno != ENOENT) return errnoError(errno);
  const int fd = retryEintr([&] {
    return ::openat(folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  });
  // Something took the name after the unlink; it is left alone and reported as access denied.
  if (fd < 0) return errnoError(errno == EEXIST ? EACCES : errno);
  file = FileHandle(fd);
  return {};
}

}  // namespace platform
