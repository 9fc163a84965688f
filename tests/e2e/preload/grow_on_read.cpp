// Loaded into the program under test (LD_PRELOAD): the first read from the
// file whose base name BERMIFIER_GROW_ON_READ gives finds a line appended to
// it just after the program looked at its size, as by an unpacker or editor
// still writing it.

#include <dlfcn.h>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

#include <cstdlib>

#include "file_name.h"

namespace {

bool grown = false;

void appendTo(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const int out = ::open(link, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (out < 0) return;
  static const char kLine[] = "grown\r\n";
  if (::write(out, kLine, sizeof kLine - 1) < 0) {
    // The test sees the file unchanged.
  }
  ::close(out);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  const char* name = std::getenv("BERMIFIER_GROW_ON_READ");
  if (!grown && name != nullptr && fd != STDIN_FILENO && descriptorNames(fd, name)) {
    grown = true;
    appendTo(fd);
  }
  return reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"))(fd, buffer, size);
}
