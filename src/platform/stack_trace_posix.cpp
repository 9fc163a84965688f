#include "platform/stack_trace.h"

#include <dlfcn.h>
#include <execinfo.h>
#if __has_include(<link.h>)
#include <link.h>
#endif

#include <cstdint>

namespace platform {

namespace {

#if __has_include(<link.h>)
struct LoadedAt {
  std::uintptr_t address = 0;
  std::uintptr_t base = 0;
  bool found = false;
};

// A statically linked program has no dynamic symbol table for dladdr, yet it
// is loaded at a different place each run: its load bias comes from the
// program headers.
int findModule(dl_phdr_info* info, std::size_t, void* data) {
  auto& wanted = *static_cast<LoadedAt*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (wanted.address >= start && wanted.address - start < segment.p_memsz) {
      wanted.base = info->dlpi_addr;
      wanted.found = true;
      return 1;
    }
  }
  return 0;
}
#endif

}  // namespace

std::uint32_t moduleOffset(const void* address) {
  Dl_info info{};
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  if (::dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return static_cast<std::uint32_t>(value - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
#if __has_include(<link.h>)
  LoadedAt loaded;
  loaded.address = value;
  ::dl_iterate_phdr(findModule, &loaded);
  if (loaded.found) return static_cast<std::uint32_t>(value - loaded.base);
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
