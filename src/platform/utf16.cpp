#include "platform/utf16.h"

#include "platform/utf8.h"

namespace platform {

namespace {

bool isHigh(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLow(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

// Calls put(unit) for each code unit of the UTF-16 form of UTF-8 `text`.
template <typename Put>
void eachUtf16Unit(std::string_view text, Put put) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i, Surrogates::Accepted);
    if (c.length == 0) {
      put(u'\ufffd');
      ++i;
      continue;
    }
    if (c.code >= 0x10000) {
      put(static_cast<char16_t>(0xd800 + ((c.code - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xdc00 + ((c.code - 0x10000) & 0x3ff)));
    } else {
      put(static_cast<char16_t>(c.code));
    }
    i += c.length;
  }
}

// Calls put(code) for each code point of UTF-16 `text`, unpaired surrogates
// as themselves.
template <typename Put>
void eachCodePoint(std::u16string_view text, Put put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (isHigh(unit) && i + 1 < text.size() && isLow(text[i + 1])) {
      put(0x10000 + ((unit - 0xd800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xdc00));
      ++i;
    } else {
      put(unit);
    }
  }
}

std::size_t utf8Length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

}  // namespace

// Sized exactly first: a text of large characters would otherwise grow its
// buffer by doubling, past three times its size for a moment.
std::string utf16ToUtf8(std::u16string_view text) {
  std::size_t size = 0;
  eachCodePoint(text, [&size](char32_t code) { size += utf8Length(code); });
  std::string out;
  out.reserve(size);
  eachCodePoint(text, [&out](char32_t code) { appendUtf8(out, code); });
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(utf16Length(text));
  eachUtf16Unit(text, [&out](char16_t unit) { out += unit; });
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  eachUtf16Unit(text, [&units](char16_t) { ++units; });
  return units;
}

void appendUtf16Bytes(std::string& out, std::string_view text, bool bigEndian) {
  eachUtf16Unit(text, [&out, bigEndian](char16_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  });
}

}  // namespace platform
