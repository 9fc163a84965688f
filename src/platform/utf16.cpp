#include "platform/utf16.h"

#include "platform/utf8.h"

namespace platform {

namespace {

bool isHigh(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLow(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (isHigh(unit) && i + 1 < text.size() && isLow(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xdc00));
      ++i;
    } else {
      appendUtf8(out, unit);  // unpaired surrogates included
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i, Surrogates::Accepted);
    if (c.length == 0) {
      out += u'\ufffd';
      ++i;
      continue;
    }
    if (c.code >= 0x10000) {
      out += static_cast<char16_t>(0xd800 + ((c.code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xdc00 + ((c.code - 0x10000) & 0x3ff));
    } else {
      out += static_cast<char16_t>(c.code);
    }
    i += c.length;
  }
  return out;
}

}  // namespace platform
