#pragma once
// What a terminal is shown of a text that may hold names from a downloaded
// folder.

#include <string>
#include <string_view>

namespace platform {

// Control characters (bytes below 32, 127, the C1 controls U+0080 to U+009F
// as UTF-8, and the bytes 0x80 to 0x9F where they are not part of UTF-8)
// each become one "?", as ls shows them, so that a planted name cannot send
// a terminal escape sequences; so do the invisible format characters (bidi
// embeddings, overrides and isolates, zero-width characters, tags), so that
// it cannot reorder what the terminal shows or pass for another name. Every
// other byte is kept. One function for every system's terminal.
std::string maskControlCharacters(std::string_view text);

}  // namespace platform
