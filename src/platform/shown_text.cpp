/*
 * Walks a text piece by piece, a piece being one UTF-8 character or one byte that belongs to none,
 * and builds a form fit to show. Both output loops take each piece's class and length from the
 * same classifier, so they agree on what is hidden and differ in what they put in its place.
 */
#include "platform/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/utf8.h"

namespace platform {

namespace {

struct CodeRange {
  char32_t first, last;
};

// Characters that show nothing themselves but change how what is around
// them shows: direction marks, overrides and isolates, zero-width
// characters, line and paragraph separators, tags. A name holding one can
// pass for another.
constexpr CodeRange kInvisible[] = {
    {0xAD, 0xAD},       {0x61C, 0x61C},     {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// Finds the first range that ends at or after the code, so the table must stay sorted and its
// ranges apart. 0x200C lands on 0x200B to 0x200F and is inside; 0x2010 lands on 0x2028 to 0x202E,
// which starts later, so it is not.
bool isInvisible(char32_t code) {
  const auto* range = std::lower_bound(std::begin(kInvisible), std::end(kInvisible), code,
                                       [](const CodeRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kInvisible) && range->first <= code;
}

// Highest digit first, padded with zeros: 0x9B in four digits gives 009B.
void appendHex(std::string& out, std::uint32_t value, int digits, const char* digitSet) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += digitSet[(value >> shift) & 0xF];
}

}  // namespace

ShownPiece shownPieceAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 32 || byte == 127) return {1, Unseen::Control, byte};
  if (byte < 128) return {1, Unseen::None, byte};
  const Utf8Char decoded = decodeUtf8(text, at);
  // Taking a single byte lets decoding start afresh at the next one, and a length above zero keeps
  // the callers' loops moving.
  if (decoded.length == 0) return {1, Unseen::NotUtf8, byte};
  if (decoded.code >= 0x80 && decoded.code <= 0x9F) return {decoded.length, Unseen::Control, decoded.code};
  if (isInvisible(decoded.code)) return {decoded.length, Unseen::Invisible, decoded.code};
  return {decoded.length, Unseen::None, decoded.code};
}

std::string maskedText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const ShownPiece piece = shownPieceAt(text, at);
    // A lone byte from 0x80 to 0x9F is still a C1 control to a terminal that
    // reads 8-bit controls (0x9B is CSI there).
    const bool c1Byte = piece.unseen == Unseen::NotUtf8 && piece.code >= 0x80 && piece.code <= 0x9F;
    if (piece.unseen == Unseen::Control || piece.unseen == Unseen::Invisible || c1Byte) shown += '?';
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
      // Four digits at least, more where the code needs them: 202E, but E0001.
      appendHex(shown, piece.code, piece.code > 0xFFFFF ? 6 : piece.code > 0xFFFF ? 5 : 4, "0123456789ABCDEF");
      shown += '>';
    } else if (piece.code == '\\') {
      shown += "\\\\";
    } else if (piece.code == '<' && text.substr(at + 1, 2) == "U+") {
      // A '<' that ends the text stays plain: at + 1 is then the size, where substr still gives an
      // empty view.
      shown += "\\x3c";
    } else {
      shown.append(text.substr(at, piece.length));
    }
    at += piece.length;
  }
  return shown;
}

}  // namespace platform
