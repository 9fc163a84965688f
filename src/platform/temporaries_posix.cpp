#include "platform/temporaries_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/confinement_posix.h"
#include "platform/ending_signals_posix.h"
#include "platform/held_temporary.h"
#include "platform/leftover_temporaries.h"
#include "platform/posix_error.h"
#include "platform/retry_eintr_posix.h"

namespace platform {

namespace {

// The temporary in hand, for the signal handlers: set and cleared with the
// ending signals held back.
char heldTemporary[NAME_MAX + 1];
volatile sig_atomic_t heldFolder = -1;
volatile sig_atomic_t holdingTemporary = 0;

// Folders whose renames are not yet flushed: a rename lasts once its folder
// has been flushed, and one flush covers every rename made there before it.
// Folders that gained a backup, which must last before the next replacement,
// are kept apart.
struct UnflushedFolder {
  dev_t device = 0;
  ino_t inode = 0;
  FileHandle folder;  // open for reading: a folder held only to name entries cannot be flushed
};
std::vector<UnflushedFolder> savedFolders;
std::vector<UnflushedFolder> backupFolders;
SysError lostFolder;  // a folder that could not be kept for its flush

void noteFolder(std::vector<UnflushedFolder>& folders, int folder) {
  struct stat info {};
  const bool known = retryEintr([&] { return ::fstat(folder, &info); }) == 0;
  if (known) {
    for (const UnflushedFolder& noted : folders) {
      if (noted.device == info.st_dev && noted.inode == info.st_ino) return;
    }
  }
  const int fd = retryEintr([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) {
    if (!lostFolder) lostFolder = errnoError(errno);
    return;
  }
  folders.push_back({info.st_dev, info.st_ino, FileHandle(fd)});
}

SysError flushAll(std::vector<UnflushedFolder>& folders) {
  SysError first = std::exchange(lostFolder, {});
  for (UnflushedFolder& noted : folders) {
    const int fd = fdOf(noted.folder);
    SysError error = retryEintr([&] { return ::fsync(fd); }) == 0 ? SysError{} : errnoError(errno);
    if (!error) error = closeFile(noted.folder);
    if (error && !first) first = std::move(error);
  }
  folders.clear();
  return first;
}

// Gives the flushed temporary its name without replacing anything. Where the
// file system cannot rename that way, a hard link does the same.
SysError linkWithoutReplacing(int folder, const std::string& from, int toFolder, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (retryEintr([&] { return ::renameat2(folder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE); }) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errnoError(errno);
#endif
  if (retryEintr([&] { return ::linkat(folder, from.c_str(), toFolder, to.c_str(), 0); }) != 0) {
    return errnoError(errno);
  }
  retryEintr([&] { return ::unlinkat(folder, from.c_str(), 0); });
  return {};
}

}  // namespace

// Nothing in the run changes the mask, so it is read once.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

// Named by the process and a count, not by chance: another run's temporary
// in the same folder is passed over, and the run makes the same calls every
// time.
SysError createTemporaryIn(int folder, TemporaryFile& temporary) {
  static unsigned counter = 0;
  static const std::string prefix = temporaryNamePrefix(thisProcessAsMaker());
  FileHandle home;
  if (SysError error = duplicateFolder(folder, home)) return error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(++counter) + ".tmp";
    const EndingSignalsHeld held;
    const int fd = retryEintr([&] {
      return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    });
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errnoError(errno);
    }
    std::memcpy(heldTemporary, name.c_str(), name.size() + 1);
    heldFolder = fdOf(home);
    holdingTemporary = 1;
    temporary.file = FileHandle(fd);
    temporary.path = std::move(name);
    temporary.folder = std::move(home);
    return {};
  }
  return errnoError(EEXIST);
}

// No signal needs holding back here: clearing the mark is one store, and a
// handler that runs before it only removes a name that is gone or going.
void forgetTemporary(TemporaryFile& temporary, bool remove) {
  closeFile(temporary.file);
  if (temporary.path.empty()) return;
  if (remove) {
    const int folder = fdOf(temporary.folder);
    retryEintr([&] { return ::unlinkat(folder, temporary.path.c_str(), 0); });
  }
  holdingTemporary = 0;
  temporary.path.clear();
  closeFile(temporary.folder);
}

SysError finishTemporary(TemporaryFile& temporary) {
  const int fd = fdOf(temporary.file);
  if (retryEintr([&] { return ::fsync(fd); }) != 0) return errnoError(errno);
  return closeFile(temporary.file);
}

SysError placeTemporaryIn(TemporaryFile& temporary, int folder, const std::string& leaf) {
  SysError error = finishTemporary(temporary);
  if (!error) error = linkWithoutReplacing(fdOf(temporary.folder), temporary.path, folder, leaf);
  // Flushed before the next file is replaced, after that file's own bytes,
  // where the flush costs least.
  if (!error) noteFolder(backupFolders, folder);
  forgetTemporary(temporary, error.kind != ErrorClass::None);
  return error;
}

void noteSavedIn(int folder) { noteFolder(savedFolders, folder); }

SysError flushBackupFolders() { return flushAll(backupFolders); }

TemporaryFile::~TemporaryFile() { forgetTemporary(*this, true); }

void removeHeldTemporary() {
  if (holdingTemporary) ::unlinkat(heldFolder, heldTemporary, 0);
}

SysError createTemporaryBeside(const std::string& name, TemporaryFile& temporary) {
  Place place;
  if (SysError error = placeOfName(name, place)) return error;
  if (SysError error = createTemporaryIn(fdOf(place.folder), temporary)) return error;
  if (retryEintr([&] { return ::fchmod(fdOf(temporary.file), newFileMode()); }) != 0) return errnoError(errno);
  return {};
}

SysError placeTemporary(TemporaryFile& temporary, const std::string& name) {
  Place place;
  if (SysError error = placeOfName(name, place)) {
    forgetTemporary(temporary, true);
    return error;
  }
  return placeTemporaryIn(temporary, fdOf(place.folder), place.leaf);
}

SysError flushSavedFolders() {
  SysError error = flushAll(backupFolders);
  SysError saved = flushAll(savedFolders);
  return error ? error : saved;
}

}  // namespace platform
