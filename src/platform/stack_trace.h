#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Module-relative code addresses (the same from run to run) of the callers of
// the function that calls this, innermost first, skipping `skip` more frames.
std::vector<std::uint32_t> captureStack(int skip);

// The module-relative form of one code address.
std::uint32_t moduleOffset(const void* address);

}  // namespace platform
