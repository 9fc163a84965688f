/*
 * Escapes text for XML or HTML piece by piece, and appends integers as plain digits.
 */
#include "render/markup_text.h"

#include <charconv>

#include "platform/shown_text.h"

void appendMarkupText(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const platform::ShownPiece piece = platform::shownPieceAt(text, at);
    const char c = text[at];
    // A tab skips this branch and is copied as it stands by the last one.
    if (piece.unseen != platform::Unseen::None && c != '\t') {
      out += platform::escapedText(text.substr(at, piece.length));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out.append(text.substr(at, piece.length));
    }
    at += piece.length;
  }
}

std::string markupText(std::string_view text) {
  std::string out;
  appendMarkupText(out, text);
  return out;
}

void appendInteger(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so 24 are enough; to_chars
  // writes no terminator, hence the end pointer.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}
