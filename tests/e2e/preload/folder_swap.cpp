// Loaded into the program under test (LD_PRELOAD), it plays another user of
// the folder racing the run: it counts the program's file calls and, just
// before each call numbered in BERMIFIER_SWAP_AT (from 1, separated by
// commas), renames the folder BERMIFIER_SWAP_FOLDER to that name followed by
// ".real" and puts a symbolic link to BERMIFIER_SWAP_TARGET in its place, or,
// when it did so last, puts the folder back. With BERMIFIER_SWAP_LOG set,
// it writes one line per counted call to that file: its number, the call,
// and the name it was given (for a read, the base name of the file read). BERMIFIER_SWAP_REFUSE_OPENAT2 makes openat2
// fail as a kernel without it would. Only a process named bermifier is
// watched.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" char* program_invocation_short_name;

namespace {

template <typename Function>
Function* real(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

thread_local bool busy = false;
long calls = 0;

void record(const char* call, const char* name) {
  const char* log = std::getenv("BERMIFIER_SWAP_LOG");
  if (log == nullptr) return;
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::to_string(calls) + " " + call + " " + (name ? name : "") + "\n";
  if (::write(fd, line.data(), line.size()) < 0) {
    // The test sees the line missing.
  }
  ::close(fd);
}

bool swapped = false;

// Out: the folder aside, the link in its place; back: the other way round.
void swapFolder() {
  const char* folder = std::getenv("BERMIFIER_SWAP_FOLDER");
  const char* target = std::getenv("BERMIFIER_SWAP_TARGET");
  if (folder == nullptr || target == nullptr) return;
  const std::string aside = std::string(folder) + ".real";
  const bool done = swapped ? ::unlink(folder) == 0 && ::rename(aside.c_str(), folder) == 0
                            : ::rename(folder, aside.c_str()) == 0 && ::symlink(target, folder) == 0;
  if (!done) return;  // the test sees the folder as it was left
  swapped = !swapped;
}

// Whether the call numbered `call` is one of the comma-separated moments.
bool isMoment(const char* moments, long call) {
  for (const char* at = moments; *at != '\0';) {
    char* end = nullptr;
    if (std::strtol(at, &end, 10) == call) return true;
    if (end == at) return false;
    at = *end == ',' ? end + 1 : end;
  }
  return false;
}

// Called first in every hook; counts the call and swaps at its moment.
void step(const char* call, const char* name) {
  if (busy || std::strcmp(program_invocation_short_name, "bermifier") != 0) return;
  busy = true;
  const int saved = errno;
  ++calls;
  record(call, name);
  const char* at = std::getenv("BERMIFIER_SWAP_AT");
  if (at != nullptr && isMoment(at, calls)) swapFolder();
  errno = saved;
  busy = false;
}

// As a kernel without openat2 (ENOSYS) or a filter forbidding it (EPERM),
// when BERMIFIER_SWAP_REFUSE_OPENAT2 names one of those.
const int refusedOpenat2 = [] {
  const char* refusal = std::getenv("BERMIFIER_SWAP_REFUSE_OPENAT2");
  if (refusal == nullptr) return 0;
  if (std::strcmp(refusal, "ENOSYS") == 0) return ENOSYS;
  if (std::strcmp(refusal, "EPERM") == 0) return EPERM;
  return 0;
}();

// For calls that take a descriptor: the base name of the file it is open on.
void stepOn(const char* call, int fd) {
  if (busy) return;
  busy = true;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
  busy = false;
  const char* slash = std::strrchr(path, '/');
  step(call, slash ? slash + 1 : path);
}

mode_t modeOf(int flags, va_list& rest) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  step("open", path);
  return real<int(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  step("open", path);
  return real<int(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  step("openat", path);
  return real<int(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  step("openat", path);
  return real<int(int, const char*, int, ...)>("openat64")(folder, path, flags, mode);
}

long syscall(long number, ...) {
  va_list rest;
  va_start(rest, number);
  long argument[6];
  for (long& one : argument) one = va_arg(rest, long);
  va_end(rest);
  step("syscall", number == SYS_openat2 ? reinterpret_cast<const char*>(argument[1]) : "");
  if (number == SYS_openat2 && refusedOpenat2 != 0) {
    errno = refusedOpenat2;
    return -1;
  }
  return real<long(long, ...)>("syscall")(number, argument[0], argument[1], argument[2], argument[3], argument[4],
                                          argument[5]);
}

int stat(const char* path, struct stat* info) {
  step("stat", path);
  return real<int(const char*, struct stat*)>("stat")(path, info);
}

int lstat(const char* path, struct stat* info) {
  step("lstat", path);
  return real<int(const char*, struct stat*)>("lstat")(path, info);
}

int fstatat(int folder, const char* path, struct stat* info, int flags) {
  step("fstatat", path);
  return real<int(int, const char*, struct stat*, int)>("fstatat")(folder, path, info, flags);
}

int fstat(int fd, struct stat* info) {
  step("fstat", "");
  return real<int(int, struct stat*)>("fstat")(fd, info);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  step("readlink", path);
  return real<ssize_t(const char*, char*, size_t)>("readlink")(path, buffer, size);
}

ssize_t readlinkat(int folder, const char* path, char* buffer, size_t size) {
  step("readlinkat", path);
  return real<ssize_t(int, const char*, char*, size_t)>("readlinkat")(folder, path, buffer, size);
}

char* realpath(const char* path, char* resolved) {
  step("realpath", path);
  return real<char*(const char*, char*)>("realpath")(path, resolved);
}

int access(const char* path, int mode) {
  step("access", path);
  return real<int(const char*, int)>("access")(path, mode);
}

int faccessat(int folder, const char* path, int mode, int flags) {
  step("faccessat", path);
  return real<int(int, const char*, int, int)>("faccessat")(folder, path, mode, flags);
}

int rename(const char* from, const char* to) {
  step("rename", to);
  return real<int(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  step("renameat", to);
  return real<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  step("renameat2", to);
  return real<int(int, const char*, int, const char*, unsigned)>("renameat2")(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
  step("link", to);
  return real<int(const char*, const char*)>("link")(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  step("linkat", to);
  return real<int(int, const char*, int, const char*, int)>("linkat")(fromFolder, from, toFolder, to, flags);
}

int unlink(const char* path) {
  step("unlink", path);
  return real<int(const char*)>("unlink")(path);
}

int unlinkat(int folder, const char* path, int flags) {
  step("unlinkat", path);
  return real<int(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int fsync(int fd) {
  step("fsync", "");
  return real<int(int)>("fsync")(fd);
}

int fchmod(int fd, mode_t mode) {
  step("fchmod", "");
  return real<int(int, mode_t)>("fchmod")(fd, mode);
}

ssize_t listxattr(const char* path, char* list, size_t size) {
  step("listxattr", path);
  return real<ssize_t(const char*, char*, size_t)>("listxattr")(path, list, size);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
  step("flistxattr", "");
  return real<ssize_t(int, char*, size_t)>("flistxattr")(fd, list, size);
}

ssize_t read(int fd, void* buffer, size_t size) {
  stepOn("read", fd);
  return real<ssize_t(int, void*, size_t)>("read")(fd, buffer, size);
}

ssize_t writev(int fd, const struct iovec* segments, int count) {
  step("writev", "");
  return real<ssize_t(int, const struct iovec*, int)>("writev")(fd, segments, count);
}

}  // extern "C"
