#include "platform/utf16.h"

namespace platform {

namespace {

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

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
  std::size_t i = 0;
  const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    const unsigned char lead = byteAt(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t code = 0;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    if (valid) {
      code = length == 1 ? lead : lead & (0x7f >> length);
      for (int k = 1; k < length && valid; ++k) {
        const unsigned char next = byteAt(i + static_cast<std::size_t>(k));
        valid = (next & 0xc0) == 0x80;
        code = (code << 6) | (next & 0x3f);
      }
      // Overlong forms and values beyond Unicode are not UTF-8.
      static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && code >= kLeast[length] && code <= 0x10ffff;
    }
    if (!valid) {
      out += u'\ufffd';
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace platform
