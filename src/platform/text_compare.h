#pragma once

#include <string_view>

namespace platform {

// Equality of two UTF-8 texts ignoring letter case, by the user's locale where
// the platform has such a comparison.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
