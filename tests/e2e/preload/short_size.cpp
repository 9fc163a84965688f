// Loaded into the program under test (LD_PRELOAD): every look at the size of
// the file whose base name BERMIFIER_SHORT_SIZE gives reports 7 bytes fewer
// than it holds, as a file system with stale attributes can.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "file_name.h"

namespace {

constexpr off_t kShortBy = 7;

bool namesTheFile(const char* path) {
  const char* name = std::getenv("BERMIFIER_SHORT_SIZE");
  return name != nullptr && baseNameIs(path, name);
}

bool isTheFile(int fd) {
  const char* name = std::getenv("BERMIFIER_SHORT_SIZE");
  return name != nullptr && descriptorNames(fd, name);
}

int shortened(int result, bool theFile, struct stat* info) {
  if (result == 0 && theFile && S_ISREG(info->st_mode) && info->st_size >= kShortBy) info->st_size -= kShortBy;
  return result;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fstat(int fd, struct stat* info) {
  return shortened(next<int (*)(int, struct stat*)>("fstat")(fd, info), isTheFile(fd), info);
}

extern "C" int stat(const char* path, struct stat* info) {
  return shortened(next<int (*)(const char*, struct stat*)>("stat")(path, info), namesTheFile(path), info);
}

extern "C" int lstat(const char* path, struct stat* info) {
  return shortened(next<int (*)(const char*, struct stat*)>("lstat")(path, info), namesTheFile(path), info);
}

extern "C" int fstatat(int folder, const char* path, struct stat* info, int flags) {
  const bool theFile = (flags & AT_EMPTY_PATH) && *path == '\0' ? isTheFile(folder) : namesTheFile(path);
  return shortened(next<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, info, flags), theFile, info);
}
