#pragma once
// What a screen is shown of a text that may hold names from a downloaded
// folder. One rule finds the characters a screen would not show as
// themselves; two forms put something visible in their place.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class Unseen {
  None,     // shown as itself
  Control,  // bytes below 32, 127, and the C1 controls U+0080 to U+009F
  Invisible,  // shows nothing itself: bidi marks, overrides and isolates, zero widths, tags
  NotUtf8,  // a byte that starts no UTF-8 character
};

struct ShownPiece {
  std::size_t length = 1;  // bytes of text taken
  Unseen unseen = Unseen::None;
  char32_t code = 0;  // the character, or the byte for NotUtf8
};

// The piece that starts at text[at], at < text.size().
ShownPiece shownPieceAt(std::string_view text, std::size_t at);

// For a terminal, as ls shows names: each control and invisible character
// one "?", and each byte from 0x80 to 0x9F that is not part of UTF-8, so
// that a planted name can neither send escape sequences nor reorder what is
// shown. Every other byte is kept.
std::string maskedText(std::string_view text);

// For a page or a message that must tell names apart: each byte that is not
// UTF-8 and each control below 128 as \xnn, each C1 control and invisible
// character as <U+XXXX>, and what would read as one of these forms escaped
// too ("\" as \\, the "<" of a "<U+" as \x3c), so that two different texts
// are never shown alike.
std::string escapedText(std::string_view text);

}  // namespace platform
