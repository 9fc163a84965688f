/*
 * Decodes and encodes UTF-8 one character at a time. decodeUtf8 takes the length from the lead
 * byte, gathers six bits from each continuation byte, then refuses values out of range; a refusal
 * is a length of 0, so a caller must step on by itself.
 */
#include "platform/utf8.h"

namespace platform {

std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

Utf8Char decodeUtf8(std::string_view text, std::size_t at, Surrogates surrogates) {
  const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const std::size_t length = utf8SequenceLength(byteAt(0));
  // `at` must lie inside the text, as the lead byte is already read.
  if (length == 0 || text.size() - at < length) return {};
  if (length == 1) return {byteAt(0), 1};
  char32_t code = byteAt(0) & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (!isUtf8Continuation(byteAt(k))) return {};
    code = (code << 6) | (byteAt(k) & 0x3F);
  }
  // The least value that needs each length: E0 80 80 decodes to 0, below 0x800, so it is refused
  // as overlong.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF) return {};
  if (surrogates == Surrogates::Refused && code >= 0xD800 && code <= 0xDFFF) return {};
  return {code, length};
}

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace platform
