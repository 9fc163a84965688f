#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepFreedMemory() {
#if defined(__GLIBC__)
  // By default glibc trims the heap once 128 KiB at its top are free, and
  // serves large blocks from fresh mappings that it unmaps on free.
  constexpr int kKeep = 256 << 20;
  ::mallopt(M_TRIM_THRESHOLD, kKeep);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace platform
