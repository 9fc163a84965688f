#pragma once
// What a terminal is shown of a text that may hold names from a downloaded
// folder.

#include <string>
#include <string_view>

namespace platform {

// Control characters (bytes below 32, 127, and the C1 controls U+0080 to
// U+009F as UTF-8) each become one "?", as ls shows them, so that a planted
// name cannot send a terminal escape sequences. Every other byte is kept.
std::string maskControlCharacters(std::string_view text);

}  // namespace platform
