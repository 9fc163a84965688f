#include "platform/stack_trace.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>

namespace platform {

std::uint32_t moduleOffset(const void* address) {
  Dl_info info{};
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  if (::dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return static_cast<std::uint32_t>(value - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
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
