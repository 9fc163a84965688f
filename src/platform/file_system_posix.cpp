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

#include "platform/posix_error.h"

namespace platform {

namespace {

// The program names the working folder ".\"; here that is "./". Every other
// byte, backslashes included, is part of the name.
std::string systemPath(const std::string& name) {
  if (name.size() >= 2 && name[0] == '.' && name[1] == '\\') return "./" + name.substr(2);
  return name;
}

// A link in a downloaded folder may lead anywhere: a save replaces only
// files within the working folder.
bool withinWorkingFolder(const std::string& resolved) {
  char here[PATH_MAX];
  if (::realpath(".", here) == nullptr) return false;
  std::string folder = here;
  if (folder != "/") folder += '/';
  return resolved.compare(0, folder.size(), folder) == 0;
}

SysError linkLeadsOutside() {
  SysError error = errnoError(EACCES);
  error.text = "Symbolic link leads outside the folder";
  return error;
}

SysError notRegularFile() {
  SysError error = errnoError(EINVAL);
  error.text = "Not a regular file";
  return error;
}

// Opens without blocking on a FIFO or device, then refuses anything but a
// regular file before a byte is read.
SysError openRegularForReading(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errnoError(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int saved = errno;
    ::close(fd);
    return errnoError(saved);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return errnoError(EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return notRegularFile();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

std::string folderOf(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> copy(::strdup(path.c_str()), &std::free);
  return ::dirname(copy.get());
}

void flushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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

int fdOf(const FileHandle& file) { return static_cast<int>(file.value); }

}  // namespace

bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  const std::string path = systemPath(folder);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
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
  return true;
}

EntryKind entryKind(const std::string& name) {
  struct stat info {};
  if (::stat(systemPath(name).c_str(), &info) != 0) return EntryKind::Missing;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  if (S_ISREG(info.st_mode)) return EntryKind::RegularFile;
  return EntryKind::Other;
}

SysError readWholeFile(const std::string& name, std::string& bytes) {
  int fd = -1;
  if (SysError error = openRegularForReading(systemPath(name), fd)) return error;
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return errnoError(saved);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(content);
  return {};
}

std::optional<SaveFailure> replaceFileContents(const std::string& name, std::span<const std::string_view> pieces) {
  const auto fail = [](SaveStep step, SysError error) { return SaveFailure{step, std::move(error)}; };

  // Write through a symbolic link: the file it points to is replaced, if it
  // lies within the working folder.
  std::string target = systemPath(name);
  struct stat linkInfo {};
  if (::lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) == nullptr) return fail(SaveStep::Create, errnoError(errno));
    target = resolved;
    if (!withinWorkingFolder(target)) return fail(SaveStep::Create, linkLeadsOutside());
  }

  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  mode_t mode = 0666;
  if (exists) {
    if (S_ISDIR(info.st_mode)) return fail(SaveStep::Create, errnoError(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail(SaveStep::Create, notRegularFile());
    // A file nobody may write stays as it is, even for root.
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      return fail(SaveStep::Create, errnoError(EACCES));
    }
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string folder = folderOf(target);
  std::string temp = folder + "/.bermifier-save-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(SaveStep::Create, errnoError(errno));
  const auto discard = [&](SaveStep step, SysError error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(step, std::move(error));
  };
  ::fchmod(fd, mode);
  if (exists && ::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not the owner: the new file is ours, which is what a copy would give too.
  }
  if (SysError error = writePieces(fd, pieces)) return discard(SaveStep::Write, std::move(error));
  if (::fsync(fd) != 0) return discard(SaveStep::Write, errnoError(errno));
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return fail(SaveStep::Write, errnoError(saved));
  }
  flushAll(foldersToFlushBeforeReplacing);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return fail(SaveStep::Create, errnoError(saved));
  }
  noteFolder(unflushedFolders, folder);
  return std::nullopt;
}

void flushSavedFolders() {
  flushAll(foldersToFlushBeforeReplacing);
  flushAll(unflushedFolders);
}

void flushBeforeNextReplace(const std::string& name) {
  noteFolder(foldersToFlushBeforeReplacing, folderOf(systemPath(name)));
}

SysError openForReading(const std::string& name, FileHandle& file) {
  int fd = -1;
  if (SysError error = openRegularForReading(systemPath(name), fd)) return error;
  file.value = fd;
  return {};
}

SysError createExclusive(const std::string& name, FileHandle& file) {
  const int fd = ::open(systemPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errnoError(errno);
  file.value = fd;
  return {};
}

SysError createReport(const std::string& name, FileHandle& file) {
  const std::string path = systemPath(name);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) return errnoError(EACCES);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errnoError(errno == ELOOP ? EACCES : errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return errnoError(EACCES);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.value = fd;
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

void closeFile(FileHandle& file) {
  if (file.isOpen()) ::close(fdOf(file));
  file.value = -1;
}

void removeFile(const std::string& name) { ::unlink(systemPath(name).c_str()); }

}  // namespace platform
