#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/link_kind.h"
#include "platform/posix_error.h"

namespace platform {

namespace {

// The program names the working folder ".\"; here that is "./". Every other
// byte, backslashes included, is part of the name.
std::string systemPath(const std::string& name) {
  if (name.size() >= 2 && name[0] == '.' && name[1] == '\\') return "./" + name.substr(2);
  return name;
}

SysError refusal(int code, const char* reason) {
  SysError error = errnoError(code);
  error.text = reason;
  return error;
}

SysError linkLeadsOutside() { return refusal(EACCES, "Symbolic link leads outside the folder"); }
SysError linkToAnotherKind() { return refusal(EACCES, "Symbolic link leads to a file of another kind"); }
SysError notRegularFile() { return refusal(EINVAL, "Not a regular file"); }
SysError changedSinceRead() { return refusal(EBUSY, "File changed since it was read"); }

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
bool insideFolder(const std::string& resolved, const std::string& folder) {
  struct stat home {};
  if (::stat(folder.c_str(), &home) != 0) return false;
  std::string parent = resolved;
  while (parent != "/" && parent.find('/') != std::string::npos) {
    parent = folderOf(parent);
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0) return false;
    if (info.st_dev == home.st_dev && info.st_ino == home.st_ino) return true;
  }
  return false;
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
// must lie inside the entry's own folder and be named like the link.
SysError resolveEntry(const std::string& path, std::string& target) {
  target = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    const int reason = errno;
    // A dangling link is judged by the name it ends at.
    if (!namedLikeItsKind(path, lastLinkTarget(path))) return linkToAnotherKind();
    return errnoError(reason);
  }
  if (!insideFolder(resolved, folderOf(path))) return linkLeadsOutside();
  if (!namedLikeItsKind(path, baseName(resolved))) return linkToAnotherKind();
  target = resolved;
  return {};
}

int fdOf(const FileHandle& file) { return static_cast<int>(file.value()); }

// Opens without blocking on a FIFO or device, then refuses anything but a
// regular file before a byte is read.
SysError openRegularForReading(const std::string& path, FileHandle& file) {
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

// As few system calls as the pieces allow, each picking up where the last
// one stopped.
SysError writePieces(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kBatch = 1024;  // IOV_MAX on Linux and macOS
  std::size_t next = 0;    // first piece not wholly written
  std::size_t offset = 0;  // bytes of it already written
  while (next < pieces.size()) {
    struct iovec batch[kBatch];
    std::size_t used = 0;
    for (std::size_t i = next; i < pieces.size() && used < kBatch; ++i) {
      const std::size_t skip = i == next ? offset : 0;
      if (pieces[i].size() == skip) continue;
      batch[used].iov_base = const_cast<char*>(pieces[i].data() + skip);
      batch[used].iov_len = pieces[i].size() - skip;
      ++used;
    }
    if (used == 0) break;
    const ssize_t n = ::writev(fd, batch, static_cast<int>(used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
    if (n == 0) return errnoError(ENOSPC);
    std::size_t done = static_cast<std::size_t>(n);
    while (next < pieces.size() && done >= pieces[next].size() - offset) {
      done -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += done;
  }
  return {};
}

void flushFolder(const std::string& folder) {
  const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.isOpen()) ::fsync(fdOf(handle));
}

}  // namespace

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
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno);
    }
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
  if (SysError error = resolveEntry(systemPath(name), target)) return error;

  struct stat info {};
  const bool exists = ::lstat(target.c_str(), &info) == 0;
  if (!exists && loaded) return changedSinceRead();
  mode_t mode = 0666;
  if (exists) {
    if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
    if (!S_ISREG(info.st_mode)) return notRegularFile();
    // A file nobody may write stays as it is, even for root.
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return errnoError(EACCES);
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string folder = folderOf(target);
  std::string temp = folder + "/.bermifier-save-XXXXXX";
  FileHandle file(::mkostemp(temp.data(), O_CLOEXEC));
  if (!file.isOpen()) return errnoError(errno);
  const auto discard = [&](SaveStep step, SysError error) {
    closeFile(file);
    ::unlink(temp.c_str());
    failedStep = step;
    return error;
  };
  const int fd = fdOf(file);
  ::fchmod(fd, mode);
  if (exists && ::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not the owner: the new file is ours, which is what a copy would give too.
  }
  if (SysError error = writePieces(fd, pieces)) return discard(SaveStep::Write, std::move(error));
  if (::fsync(fd) != 0) return discard(SaveStep::Write, errnoError(errno));
  if (SysError error = closeFile(file)) return discard(SaveStep::Write, std::move(error));
  // As late as can be: an edit made while the run waited is never lost.
  struct stat now {};
  if (loaded && (::lstat(target.c_str(), &now) != 0 || stampFrom(now) != *loaded)) {
    return discard(SaveStep::Create, changedSinceRead());
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) return discard(SaveStep::Create, errnoError(errno));
  flushFolder(folder);
  return {};
}

SysError openForReading(const std::string& name, FileHandle& file) {
  return openRegularForReading(systemPath(name), file);
}

SysError stampOf(const FileHandle& file, FileStamp& stamp) {
  struct stat info {};
  if (::fstat(fdOf(file), &info) != 0) return errnoError(errno);
  stamp = stampFrom(info);
  return {};
}

SysError createExclusive(const std::string& name, FileHandle& file) {
  FileHandle created(::open(systemPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!created.isOpen()) return errnoError(errno);
  file = std::move(created);
  return {};
}

SysError createReport(const std::string& name, FileHandle& file) {
  const std::string path = systemPath(name);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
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
  for (;;) {
    const ssize_t n = ::read(fdOf(file), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errnoError(errno);
    got = static_cast<std::size_t>(n);
    return {};
  }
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

SysError removeFile(const std::string& name) {
  if (::unlink(systemPath(name).c_str()) != 0) return errnoError(errno);
  return {};
}

}  // namespace platform
