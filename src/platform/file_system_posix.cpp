/*
 * Reads, writes, lists and classifies files through POSIX descriptors. A name is first resolved by
 * placeOfName to an open folder and a leaf, and later calls work relative to that folder
 * descriptor, so the folder judged is the folder used. Both openForReading overloads and
 * readWholeFile go through openJudged, which settles links before openRegularIn opens the final
 * entry without waiting. Reads then go through readBlocking, which restores blocking only when
 * needed. A SysError that tests true is a failure, so an empty one means success.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/confinement_posix.h"
#include "platform/file_system_posix.h"
#include "platform/posix_error.h"
#include "platform/refusal_reasons.h"
#include "platform/retry_eintr_posix.h"

namespace platform {

namespace {

// Regular files ignore O_NONBLOCK nearly everywhere, so it is cleared only
// where a read says it would have waited.
SysError blockAgain(int fd) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // O_NONBLOCK is taken out.
  const int flags = retryEintr([&] { return ::fcntl(fd, F_GETFL); });
  if (flags < 0 || retryEintr([&] { return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) != 0) {
    return errnoError(errno);
  }
  return {};
}

// Behaves like a blocking read on a descriptor opened with O_NONBLOCK: zero is the end of the
// file, a negative result leaves the cause in errno.
ssize_t readBlocking(int fd, char* buffer, std::size_t size) {
  bool blocking = false;
  for (;;) {
    const ssize_t n = retryEintr([&] { return ::read(fd, buffer, size); });
    if (n >= 0) return n;
    // The switch to blocking is tried once; a second EAGAIN goes to the caller, so the loop cannot
    // spin.
    if (blocking || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
    const int reason = errno;
    if (blockAgain(fd)) {
      // The failed fcntl has overwritten errno, and callers build their error from it, so the
      // read's own cause is put back.
      errno = reason;
      return n;
    }
    blocking = true;
  }
}

// Opens the regular file a name leads to, judged by the confinement rules.
SysError openJudged(const std::string& name, FileHandle& file, FileStamp* stamp) {
  Place place;
  if (SysError error = placeOfName(name, place)) return error;
  Place target;
  bool isLink = false;
  // A link must be opened through its target's folder and leaf, because openRegularIn refuses to
  // follow one.
  if (SysError error = whereItLeads(fdOf(place.folder), place.leaf, target, isLink)) return error;
  return isLink ? openRegularIn(fdOf(target.folder), target.leaf, file, stamp)
                : openRegularIn(fdOf(place.folder), place.leaf, file, stamp);
}

}  // namespace

SysError refusedAs(int code, const char* reason) {
  SysError error = errnoError(code);
  error.text = reason;
  return error;
}

SysError notRegularFile() { return refusedAs(EINVAL, reason::kNotRegularFile); }
SysError changedSinceRead() { return refusedAs(EBUSY, reason::kChangedSinceRead); }

FileStamp stampFrom(const struct stat& info) {
  // The time is one count of nanoseconds: 2 seconds and 5 nanoseconds become 2000000005.
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

SysError openRegularIn(int folder, const std::string& leaf, FileHandle& file, FileStamp* stamp) {
  // The entry judged, not a link put in its place since.
  const int fd = retryEintr([&] {
    return ::openat(folder, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  });
  if (fd < 0) return errnoError(errno);
  FileHandle opened(fd);
  struct stat info {};
  if (retryEintr([&] { return ::fstat(fd, &info); }) != 0) return errnoError(errno);
  // A folder opens for reading without complaint, so it has to be turned away here; EISDIR keeps
  // it distinct from devices and FIFOs.
  if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
  if (!S_ISREG(info.st_mode)) return notRegularFile();
  if (stamp) *stamp = stampFrom(info);
  // The caller's handle changes only after the checks have passed; a refusal leaves it as it was.
  file = std::move(opened);
  return {};
}

// A write may take only part of the bytes: if 4 of 10 are taken, the next call starts at offset 4
// with 6 left.
SysError writeFully(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retryEintr([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (n < 0) return errnoError(errno);
    // Zero bytes taken would repeat this loop forever, so it is reported as a full disk.
    if (n == 0) return errnoError(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

SysError listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  Place place;
  if (SysError error = placeOfName(folder + "/.", place)) return error;
  const int home = fdOf(place.folder);
  // A descriptor of its own: fdopendir takes it over and closedir closes it, while the place keeps
  // the one it holds.
  const int fd = retryEintr([&] { return ::openat(home, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errnoError(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // Saved because close may change errno.
    const int reason = errno;
    ::close(fd);
    return errnoError(reason);
  }
  while (const dirent* entry = ::readdir(dir)) {
    // Entries are appended to what the vector already holds, "." and ".." among them.
    FolderEntry found{entry->d_name, false};
    struct stat info {};
    // Follows links: a link to a folder is a folder, as the listing shows it.
    if (entry->d_type == DT_DIR) {
      found.isFolder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A file system may leave the type unknown, and then only a stat tells. If that fails, as
      // for a dangling link, the entry is listed as no folder.
      found.isFolder = retryEintr([&] { return ::fstatat(fd, entry->d_name, &info, 0); }) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back(std::move(found));
  }
  ::closedir(dir);
  return {};
}

SysError entryKindAt(int folder, const std::string& leaf, EntryKind& kind) {
  kind = EntryKind::Missing;
  struct stat info {};
  if (retryEintr([&] { return ::fstatat(folder, leaf.c_str(), &info, 0); }) != 0) {
    // A missing parent, a dangling link and a loop of links count as Missing with success; other
    // failures, such as denied access, are errors, though kind reads Missing then too.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? SysError{} : errnoError(errno);
  }
  if (S_ISDIR(info.st_mode)) kind = EntryKind::Folder;
  else if (S_ISREG(info.st_mode)) kind = EntryKind::RegularFile;
  else kind = EntryKind::Other;
  return {};
}

SysError entryKind(const std::string& name, EntryKind& kind) {
  kind = EntryKind::Missing;
  Place place;
  if (SysError error = placeOfName(name, place)) {
    // The name can already fail while its folder is being resolved; a folder that does not exist
    // means a missing entry here as well.
    return error.code == ENOENT || error.code == ENOTDIR ? SysError{} : error;
  }
  return entryKindAt(fdOf(place.folder), place.leaf, kind);
}

SysError readWholeFile(const std::string& name, std::string& bytes) {
  FileHandle file;
  if (SysError error = openJudged(name, file, nullptr)) return error;
  const int fd = fdOf(file);
  std::string content;
  struct stat info {};
  // The size only saves reallocations. The loop below reads until zero bytes come, so a wrong size
  // or a failed fstat loses nothing.
  if (retryEintr([&] { return ::fstat(fd, &info); }) == 0 && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = readBlocking(fd, buffer, sizeof buffer);
    if (n < 0) return errnoError(errno);
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  // Handed over only after the end was reached; a failed read leaves the caller's string
  // untouched.
  bytes = std::move(content);
  return closeFile(file);
}

SysError openForReading(const std::string& name, FileHandle& file) { return openJudged(name, file, nullptr); }

SysError openForReading(const std::string& name, FileHandle& file, FileStamp& stamp) {
  return openJudged(name, file, &stamp);
}

// One read, which may give fewer bytes than asked for; callers repeat it until got is zero.
SysError readSome(FileHandle& file, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  const ssize_t n = readBlocking(fdOf(file), buffer, size);
  if (n < 0) return errnoError(errno);
  got = static_cast<std::size_t>(n);
  return {};
}

SysError writeAll(FileHandle& file, std::string_view bytes) { return writeFully(fdOf(file), bytes); }

SysError closeFile(FileHandle& file) {
  if (!file.isOpen()) return {};
  const int fd = fdOf(file);
  // Marked closed before the close, so a later call cannot close a number that the system has
  // since given to another file.
  file.value_ = FileHandle::kClosed;
  // Linux releases the descriptor even when close reports an error: never retried.
  if (::close(fd) != 0 && errno != EINTR) return errnoError(errno);
  return {};
}

}  // namespace platform
