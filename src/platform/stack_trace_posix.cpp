#include "platform/stack_trace.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>

#if defined(__ELF__)
// The start of the program's own image, placed by the linker: a program
// linked statically has no entry that dladdr finds, and its addresses would
// change with every run.
extern "C" __attribute__((weak, visibility("hidden"))) const char __ehdr_start[];
#endif

namespace platform {

std::uint32_t moduleOffset(const void* address) {
  Dl_info info{};
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  if (::dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return static_cast<std::uint32_t>(value - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
#if defined(__ELF__)
  const auto start = reinterpret_cast<std::uintptr_t>(&__ehdr_start[0]);
  if (start != 0 && value >= start) return static_cast<std::uint32_t>(value - start);
#endif
  return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> captureStack(int skip) {
  constexpr int kMaxFrames = 24;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::vector<std::uint32_t> stack;
  // Frame 0 is this function, frame 1 its caller; the stack starts above that.
  for (int i = 2 + skip; i < count; ++i) stack.push_back(moduleOffset(frames[i]));
  return stack;
}

}  // namespace platform
