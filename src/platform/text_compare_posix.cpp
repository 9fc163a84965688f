/*
 * Compares two texts in steps of rising cost: first byte by byte with ASCII folding, then by size,
 * and last by decoding both and lowering each code point with towlower. Texts that are not
 * well-formed can be equal through the first step alone, as a failed decoding means unequal.
 */
#include "platform/text_compare.h"

#include <clocale>
#include <cwctype>
#include <optional>
#include <string>

namespace platform {

namespace {

std::optional<std::u32string> decodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: for C3 A9 it is 0x7f >> 2 = 0x1f, giving 3, and the
    // next byte makes (3 << 6) | 0x29 = U+00E9.
    char32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xc0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3f);
    }
    out.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (equalAscii(a, b)) return true;
  // Equal texts have as many code points, and a code point takes 1 to 4 bytes:
  // this keeps a search for "m" from decoding every long line.
  if (a.size() > 4 * b.size() || b.size() > 4 * a.size()) return false;
  const auto wideA = decodeUtf8(a);
  const auto wideB = decodeUtf8(b);
  // towlower maps one code point to one, so different counts cannot be equal; this check also
  // keeps the loop's index within wideB.
  if (!wideA || !wideB || wideA->size() != wideB->size()) return false;
  // Case mapping beyond ASCII comes from the user's locale.
  static const bool localeSet = std::setlocale(LC_CTYPE, "") != nullptr;
  (void)localeSet;
  for (std::size_t i = 0; i < wideA->size(); ++i) {
    if (std::towlower(static_cast<std::wint_t>((*wideA)[i])) != std::towlower(static_cast<std::wint_t>((*wideB)[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
