#include "platform/stack_trace.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace platform {

namespace {

// Addresses outside every loaded module (a compatibility layer's own code)
// have no stable offset to show.
std::optional<std::uint32_t> offsetInModule(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(module));
}

}  // namespace

std::uint32_t moduleOffset(const void* address) {
  return offsetInModule(address).value_or(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)));
}

std::vector<std::uint32_t> captureStack(int skip) {
  constexpr int kMaxFrames = 24;
  void* frames[kMaxFrames];
  const int count = CaptureStackBackTrace(0, kMaxFrames, frames, nullptr);
  std::vector<std::uint32_t> stack;
  // Frame 0 is this function, frame 1 its caller; the stack starts above that.
  for (int i = 2 + skip; i < count; ++i) {
    if (const auto offset = offsetInModule(frames[i])) stack.push_back(*offset);
  }
  return stack;
}

}  // namespace platform
