#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ending_signals_posix.h"
#include "platform/held_temporary.h"
#include "platform/link_kind.h"
#include "platform/refusal_reasons.h"
#include "platform/posix_error.h"

namespace platform {

namespace {

// The program names the working folder ".\"; here that is "./". Every other
// byte, backslashes included, is part of the name.
std::string systemPath(const std::string& name) {
  if (name.size() >= 2 && name[0] == '.' && name[1] == '\\') return "./" + name.substr(2);
  return name;
}

SysError refused(int code, const char* reason) {
  SysError error = errnoError(code);
  error.text = reason;
  return error;
}

SysError linkLeadsOutside() { return refused(EACCES, reason::kLinkLeadsOutside); }
SysError linkToAnotherKind() { return refused(EACCES, reason::kLinkToAnotherKind); }
SysError notRegularFile() { return refused(EINVAL, reason::kNotRegularFile); }
SysError changedSinceRead() { return refused(EBUSY, reason::kChangedSinceRead); }

std::string folderOf(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> copy(::strdup(path.c_str()), &std::free);
  return ::dirname(copy.get());
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileStamp stampFrom(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Whether `resolved`, a path free of links, lies in `folder` or below it: one
// of its parent folders is the very same folder.
SysError insideFolder(const std::string& resolved, const std::string& folder, bool& inside) {
  inside = false;
  struct stat home {};
  if (::stat(folder.c_str(), &home) != 0) return errnoError(errno);
  std::string parent = resolved;
  while (parent != "/" && parent.find('/') != std::string::npos) {
    parent = folderOf(parent);
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0) return errnoError(errno);
    if (info.st_dev == home.st_dev && info.st_ino == home.st_ino) {
      inside = true;
      break;
    }
  }
  return {};
}

// The name a chain of links ends at, whether or not anything has that name.
std::string lastLinkTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text - 1);
    if (length < 0) break;
    const std::string target(text, static_cast<std::size_t>(length));
    path = target.starts_with('/') ? target : folderOf(path) + "/" + target;
  }
  return baseName(path);
}

// Where an entry leads: the entry itself, or the file its links end at, which
// must lie inside the entry's own folder and be named like the link. `entry`
// says what the entry's lstat found; `info` holds it when it found a file.
enum class EntryStat {
  Found,       // no link; `info` holds it
  Missing,     // nothing of that name
  Link,        // `target` is where it leads, not yet looked at
  Unreadable,  // lstat failed otherwise; errno says why
};

SysError resolveEntry(const std::string& path, std::string& target, struct stat& info, EntryStat& entry) {
  target = path;
  if (::lstat(path.c_str(), &info) != 0) {
    entry = errno == ENOENT ? EntryStat::Missing : EntryStat::Unreadable;
    return {};
  }
  if (!S_ISLNK(info.st_mode)) {
    entry = EntryStat::Found;
    return {};
  }
  entry = EntryStat::Link;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    const int reason = errno;
    // A dangling link is judged by the name it ends at.
    if (!namedLikeItsKind(path, lastLinkTarget(path))) return linkToAnotherKind();
    return errnoError(reason);
  }
  bool inside = false;
  if (SysError error = insideFolder(resolved, folderOf(path), inside)) return error;
  if (!inside) return linkLeadsOutside();
  if (!namedLikeItsKind(path, baseName(resolved))) return linkToAnotherKind();
  target = resolved;
  return {};
}

SysError resolveEntry(const std::string& path, std::string& target) {
  struct stat info {};
  EntryStat entry{};
  return resolveEntry(path, target, info, entry);
}

int fdOf(const FileHandle& file) { return static_cast<int>(file.value()); }

// Regular files ignore O_NONBLOCK nearly everywhere, so it is cleared only
// where a read says it would have waited.
SysError blockAgain(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errnoError(errno);
  return {};
}

ssize_t readBlocking(int fd, char* buffer, std::size_t size) {
  bool blocking = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (blocking || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
    const int reason = errno;
    if (blockAgain(fd)) {
      errno = reason;
      return n;
    }
    blocking = true;
  }
}

// Opens without blocking on a FIFO or device, then refuses anything but a
// regular file before a byte is read.
SysError openRegularForReading(const std::string& path, FileHandle& file, FileStamp* stamp = nullptr) {
  std::string target;
  if (SysError error = resolveEntry(path, target)) return error;
  // The entry judged above, not a link put in its place since.
  FileHandle opened(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!opened.isOpen()) return errnoError(errno);
  const int fd = fdOf(opened);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errnoError(errno);
  if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
  if (!S_ISREG(info.st_mode)) return notRegularFile();
  if (stamp) *stamp = stampFrom(info);
  file = std::move(opened);
  return {};
}

SysError writeFully(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    if (n == 0) return errnoError(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Writes the segments whole, however the system splits the writes.
SysError writeSegments(int fd, struct iovec* segment, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, segment, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    if (n == 0) return errnoError(ENOSPC);
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= segment->iov_len) {
      done -= segment->iov_len;
      ++segment;
      --count;
    }
    if (count > 0) {
      segment->iov_base = static_cast<char*>(segment->iov_base) + done;
      segment->iov_len -= done;
    }
  }
  return {};
}

// Short pieces (line ends, short lines) are copied together, long ones
// written from where they lie: a segment costs the kernel more than a short
// copy does.
SysError writePieces(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kSegments = 1024;  // IOV_MAX on Linux and macOS
  constexpr std::size_t kShort = 1024;
  char gathered[1 << 16];
  struct iovec segment[kSegments];
  std::size_t used = 0;
  std::size_t filled = 0;
  const auto flush = [&]() -> SysError {
    SysError error = writeSegments(fd, segment, used);
    used = 0;
    filled = 0;
    return error;
  };
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    const bool isShort = piece.size() < kShort;
    if (used == kSegments || (isShort && filled + piece.size() > sizeof gathered)) {
      if (SysError error = flush()) return error;
    }
    if (!isShort) {
      segment[used++] = {const_cast<char*>(piece.data()), piece.size()};
      continue;
    }
    // Joins the segment before it when that one ends where the copy goes.
    char* const at = gathered + filled;
    if (used == 0 || static_cast<char*>(segment[used - 1].iov_base) + segment[used - 1].iov_len != at) {
      segment[used++] = {at, 0};
    }
    std::memcpy(at, piece.data(), piece.size());
    segment[used - 1].iov_len += piece.size();
    filled += piece.size();
  }
  return flush();
}

void flushFolder(const std::string& folder) {
  const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.isOpen()) ::fsync(fdOf(handle));
}

// Folders whose saves are not yet flushed: a rename lasts once its folder has
// been flushed, and one flush covers every rename made there before it.
// Entries that must last before the next replacement are kept apart.
std::vector<std::string> unflushedFolders;
std::vector<std::string> foldersToFlushBeforeReplacing;

void noteFolder(std::vector<std::string>& folders, const std::string& folder) {
  for (const std::string& known : folders) {
    if (known == folder) return;
  }
  folders.push_back(folder);
}

void flushAll(std::vector<std::string>& folders) {
  for (const std::string& folder : folders) flushFolder(folder);
  folders.clear();
}


// The temporary in hand, for the signal handlers: set and cleared with the
// ending signals held back.
char heldTemporary[PATH_MAX + 64];
volatile sig_atomic_t holdingTemporary = 0;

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
SysError createTemporaryIn(const std::string& folder, TemporaryFile& temporary) {
  static unsigned counter = 0;
  static const std::string process = std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/.bermifier-" + process + "-" + std::to_string(++counter) + ".tmp";
    if (path.size() >= sizeof heldTemporary) return errnoError(ENAMETOOLONG);
    const EndingSignalsHeld held;
    FileHandle created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!created.isOpen()) {
      if (errno == EEXIST) continue;
      return errnoError(errno);
    }
    std::memcpy(heldTemporary, path.c_str(), path.size() + 1);
    holdingTemporary = 1;
    temporary.file = std::move(created);
    temporary.path = std::move(path);
    return {};
  }
  return errnoError(EEXIST);
}

// No signal needs holding back here: clearing the mark is one store, and a
// handler that runs before it only unlinks a name that is gone or going.
void forgetTemporary(TemporaryFile& temporary, bool remove) {
  closeFile(temporary.file);
  if (temporary.path.empty()) return;
  if (remove) ::unlink(temporary.path.c_str());
  holdingTemporary = 0;
  temporary.path.clear();
}

// Flushes and closes the temporary: its bytes are on disk before any name
// shows them.
SysError finishTemporary(TemporaryFile& temporary) {
  if (::fsync(fdOf(temporary.file)) != 0) return errnoError(errno);
  return closeFile(temporary.file);
}

// A refusal to keep an attribute is the system's to make; any other failure
// fails the save, rather than leave a copy that silently lost something.
bool refusal(int code) {
  return code == EPERM || code == EACCES || code == ENOTSUP || code == EOPNOTSUPP || code == ENODATA;
}

// What a copy may keep of the file it replaces: the owner where we may give
// it, the group where we belong to it, the extended attributes (ACLs among
// them) that the system lets us set, and then every permission bit, so that
// set-user-ID and set-group-ID survive the change of owner.
SysError takeOverAttributes(int fd, const std::string& original, const struct stat& info) {
  if (::fchown(fd, info.st_uid, info.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // Neither: the copy is ours, with our group, as any copy would be.
  }
#ifdef __linux__
  // Most files have no attribute or a few: the list is read into the stack
  // first, and only a longer one gets room of its own.
  char listed[4096];
  std::string longer;
  const char* names = listed;
  ssize_t length = ::listxattr(original.c_str(), listed, sizeof listed);
  if (length < 0 && errno == ERANGE) {
    longer.resize(static_cast<std::size_t>(std::max<ssize_t>(::listxattr(original.c_str(), nullptr, 0), 0)));
    length = ::listxattr(original.c_str(), longer.data(), longer.size());
    names = longer.data();
  }
  if (length < 0 && !refusal(errno)) return errnoError(errno);
  for (std::size_t at = 0; length > 0 && at < static_cast<std::size_t>(length);) {
    const char* attribute = names + at;
    at += ::strnlen(attribute, static_cast<std::size_t>(length) - at) + 1;
    std::string value(static_cast<std::size_t>(std::max<ssize_t>(::getxattr(original.c_str(), attribute, nullptr, 0), 0)), '\0');
    const ssize_t got = ::getxattr(original.c_str(), attribute, value.data(), value.size());
    if (got < 0) {
      if (refusal(errno)) continue;
      return errnoError(errno);
    }
    if (::fsetxattr(fd, attribute, value.data(), static_cast<std::size_t>(got), 0) != 0 && !refusal(errno)) {
      return errnoError(errno);
    }
  }
#endif
  if (::fchmod(fd, info.st_mode & 07777) != 0) return errnoError(errno);
  return {};
}

// Gives the flushed temporary its name without replacing anything. Where the
// file system cannot rename that way, a hard link does the same.
SysError linkWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errnoError(errno);
#endif
  if (::link(from.c_str(), to.c_str()) != 0) return errnoError(errno);
  ::unlink(from.c_str());
  return {};
}

}  // namespace

TemporaryFile::~TemporaryFile() { forgetTemporary(*this, true); }

void removeHeldTemporary() {
  if (holdingTemporary) ::unlink(heldTemporary);
}

SysError createTemporaryBeside(const std::string& name, TemporaryFile& temporary) {
  if (SysError error = createTemporaryIn(folderOf(systemPath(name)), temporary)) return error;
  if (::fchmod(fdOf(temporary.file), newFileMode()) != 0) return errnoError(errno);
  return {};
}

SysError placeTemporary(TemporaryFile& temporary, const std::string& name) {
  const std::string target = systemPath(name);
  SysError error = finishTemporary(temporary);
  if (!error) error = linkWithoutReplacing(temporary.path, target);
  forgetTemporary(temporary, error.kind != ErrorClass::None);
  // Flushed before the next file is replaced, after that file's own bytes,
  // where the flush costs least.
  if (!error) noteFolder(foldersToFlushBeforeReplacing, folderOf(target));
  return error;
}


SysError listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  const std::string path = systemPath(folder);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errnoError(errno);
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    FolderEntry found{entry->d_name, false};
    struct stat info {};
    // Follows links: a link to a folder is a folder, as the listing shows it.
    if (entry->d_type == DT_DIR) {
      found.isFolder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      found.isFolder = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back(std::move(found));
  }
  ::closedir(dir);
  return {};
}

SysError entryKind(const std::string& name, EntryKind& kind) {
  struct stat info {};
  if (::stat(systemPath(name).c_str(), &info) != 0) {
    kind = EntryKind::Missing;
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? SysError{} : errnoError(errno);
  }
  if (S_ISDIR(info.st_mode)) kind = EntryKind::Folder;
  else if (S_ISREG(info.st_mode)) kind = EntryKind::RegularFile;
  else kind = EntryKind::Other;
  return {};
}

SysError readWholeFile(const std::string& name, std::string& bytes) {
  FileHandle file;
  if (SysError error = openRegularForReading(systemPath(name), file)) return error;
  const int fd = fdOf(file);
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = readBlocking(fd, buffer, sizeof buffer);
    if (n < 0) return errnoError(errno);
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  bytes = std::move(content);
  return {};
}

SysError replaceFileContents(const std::string& name, std::span<const std::string_view> pieces, SaveStep& failedStep,
                             const FileStamp* loaded) {
  failedStep = SaveStep::Create;

  // Write through a symbolic link: the file it points to is replaced.
  std::string target;
  struct stat info {};
  EntryStat entry{};
  if (SysError error = resolveEntry(systemPath(name), target, info, entry)) return error;
  // A link's target is looked at here; a plain entry was looked at above.
  if (entry == EntryStat::Link) {
    entry = ::lstat(target.c_str(), &info) == 0 ? EntryStat::Found
            : errno == ENOENT                   ? EntryStat::Missing
                                                : EntryStat::Unreadable;
  }
  if (entry == EntryStat::Unreadable) return errnoError(errno);
  const bool exists = entry == EntryStat::Found;
  if (!exists && loaded) return changedSinceRead();
  if (exists) {
    if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
    if (!S_ISREG(info.st_mode)) return notRegularFile();
    // A file nobody may write stays as it is, even for root.
    if ((info.st_mode & 0222) == 0) return errnoError(EACCES);
    if (::access(target.c_str(), W_OK) != 0) return errnoError(errno);
  }

  const std::string folder = folderOf(target);
  TemporaryFile temporary;
  if (SysError error = createTemporaryIn(folder, temporary)) return error;
  const int fd = fdOf(temporary.file);
  if (SysError error = exists ? takeOverAttributes(fd, target, info)
                              : ::fchmod(fd, newFileMode()) == 0 ? SysError{} : errnoError(errno)) {
    return error;
  }
  failedStep = SaveStep::Write;
  if (SysError error = writePieces(fd, pieces)) return error;
  if (SysError error = finishTemporary(temporary)) return error;
  failedStep = SaveStep::Create;
  // As late as can be: an edit made while the run waited is never lost.
  if (loaded) {
    struct stat now {};
    if (::lstat(target.c_str(), &now) != 0) return errno == ENOENT ? changedSinceRead() : errnoError(errno);
    if (stampFrom(now) != *loaded) return changedSinceRead();
  }
  // A backup made since the last replacement lasts before this one.
  flushAll(foldersToFlushBeforeReplacing);
  if (::rename(temporary.path.c_str(), target.c_str()) != 0) return errnoError(errno);
  // The temporary's name is gone with the rename; nothing is left to remove.
  forgetTemporary(temporary, false);
  noteFolder(unflushedFolders, folder);
  return {};
}

void flushSavedFolders() {
  flushAll(foldersToFlushBeforeReplacing);
  flushAll(unflushedFolders);
}

SysError openForReading(const std::string& name, FileHandle& file) {
  return openRegularForReading(systemPath(name), file);
}

SysError openForReading(const std::string& name, FileHandle& file, FileStamp& stamp) {
  return openRegularForReading(systemPath(name), file, &stamp);
}

SysError createReport(const std::string& name, FileHandle& file) {
  const std::string path = systemPath(name);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return errnoError(errno);
  } else {
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) return errnoError(EACCES);
  }
  // Always a new file: emptying the old one would empty every other name it has.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errnoError(errno);
  FileHandle created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!created.isOpen()) return errnoError(errno == EEXIST ? EACCES : errno);
  file = std::move(created);
  return {};
}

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
  file.value_ = FileHandle::kClosed;
  // Linux releases the descriptor even when close reports an error: never retried.
  if (::close(fd) != 0 && errno != EINTR) return errnoError(errno);
  return {};
}

}  // namespace platform
