// Loaded into the program under test (LD_PRELOAD) to record, in order, what
// makes its files last: every flush of a file or folder and every rename,
// and every read of standard input (where the run waits for the user), one
// line each, to the file named by BERMIFIER_SYNC_TRACE. A folder flush
// lists the backups the folder holds at that moment, so a test can tell
// whether a backup's name had lasted before its original was replaced.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function* real(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

void record(const std::string& line) {
  const char* path = std::getenv("BERMIFIER_SYNC_TRACE");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) {
    // Nothing to be done: the test sees the line missing.
  }
  ::close(fd);
}

std::string baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void recordFlush(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    record("flush file");
    return;
  }
  std::string line = "flush folder";
  const int copy = ::dup(fd);
  if (DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr) {
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.ends_with(".bak")) line += " " + name;
    }
    ::closedir(dir);
  }
  record(line);
}

void recordRename(int status, const char* to) {
  if (status == 0) record("rename " + baseName(to));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  recordFlush(fd);
  return real<int(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  recordFlush(fd);
  return real<int(int)>("fdatasync")(fd);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (fd == STDIN_FILENO) record("read input");
  return real<ssize_t(int, void*, size_t)>("read")(fd, buffer, size);
}

int rename(const char* from, const char* to) {
  const int status = real<int(const char*, const char*)>("rename")(from, to);
  recordRename(status, to);
  return status;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  const int status = real<int(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
  recordRename(status, to);
  return status;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  const int status =
      real<int(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
  recordRename(status, to);
  return status;
}

}  // extern "C"
