// Loaded into the program under test (LD_PRELOAD): closing the file whose
// base name BERMIFIER_FAILING_CLOSE gives closes it and then reports an
// input/output error, as a network file system does that learns of a failed
// write only at the close.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "file_name.h"

extern "C" int close(int fd) {
  const char* name = std::getenv("BERMIFIER_FAILING_CLOSE");
  // Asked before the close, while the descriptor still names the file.
  const bool theFile = name != nullptr && descriptorNames(fd, name);
  const int result = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"))(fd);
  if (result == 0 && theFile) {
    errno = EIO;
    return -1;
  }
  return result;
}
