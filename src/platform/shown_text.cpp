#include "platform/shown_text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace platform {

namespace {

bool isBidi(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void appendHex(std::string& out, std::uint32_t value, int digits, const char* digitSet) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += digitSet[(value >> shift) & 0xF];
}

}  // namespace

ShownPiece shownPieceAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 32 || byte == 127) return {1, Unseen::Control, byte};
  if (byte < 128) return {1, Unseen::None, byte};
  const Utf8Char decoded = decodeUtf8(text, at);
  if (decoded.length == 0) return {1, Unseen::NotUtf8, byte};
  if (decoded.code >= 0x80 && decoded.code <= 0x9F) return {decoded.length, Unseen::Control, decoded.code};
  if (isBidi(decoded.code)) return {decoded.length, Unseen::Bidi, decoded.code};
  return {decoded.length, Unseen::None, decoded.code};
}

std::string maskedText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const ShownPiece piece = shownPieceAt(text, at);
    if (piece.unseen == Unseen::Control) shown += '?';
    else shown.append(text.substr(at, piece.length));
    at += piece.length;
  }
  return shown;
}

std::string escapedText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const ShownPiece piece = shownPieceAt(text, at);
    if (piece.unseen == Unseen::NotUtf8 || (piece.unseen == Unseen::Control && piece.code < 128)) {
      shown += "\\x";
      appendHex(shown, piece.code, 2, "0123456789abcdef");
    } else if (piece.unseen != Unseen::None) {
      shown += "<U+";
      appendHex(shown, piece.code, piece.code > 0xFFFF ? 6 : 4, "0123456789ABCDEF");
      shown += '>';
    } else if (piece.code == '\\') {
      shown += "\\\\";
    } else if (piece.code == '<' && text.substr(at + 1, 2) == "U+") {
      shown += "\\x3c";
    } else {
      shown.append(text.substr(at, piece.length));
    }
    at += piece.length;
  }
  return shown;
}

}  // namespace platform
