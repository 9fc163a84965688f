#pragma once

#include <string_view>

namespace platform {

// Equality of two texts ignoring letter case and nothing else: UTF-8 is
// compared by simple case folding, from a table of the program's own, so
// every system gives the same answer; bytes that are not UTF-8 (overlong
// forms included) equal only the same bytes.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
