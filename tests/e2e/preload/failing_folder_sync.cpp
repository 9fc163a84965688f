// Loaded into the program under test (LD_PRELOAD): with
// BERMIFIER_FAILING_FOLDER_SYNC set, flushing a folder reports an
// input/output error, as a disk does that can no longer write.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int fsync(int fd) {
  struct stat info {};
  if (std::getenv("BERMIFIER_FAILING_FOLDER_SYNC") != nullptr && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EIO;
    return -1;
  }
  return reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"))(fd);
}
