#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Equality of two texts ignoring letter case and nothing else: UTF-8 is
// compared by simple case folding, from a table of the program's own, so
// every system gives the same answer; bytes that are not UTF-8 (overlong
// forms included) equal only the same bytes.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// False when texts of these sizes cannot be equal ignoring case: each has
// as many characters (or stray bytes) as the other, each of 1 to 4 bytes.
// Lets a search pass over most lines by their size alone.
inline bool mayEqualIgnoringCase(std::size_t a, std::size_t b) { return a <= 4 * b && b <= 4 * a; }

}  // namespace platform
