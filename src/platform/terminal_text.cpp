#include "platform/terminal_text.h"

#include <algorithm>
#include <iterator>

#include "platform/utf8.h"

namespace platform {

namespace {

struct CodeRange {
  char32_t first, last;
};

// Characters that show nothing themselves but change how what is around
// them shows: direction overrides and isolates, zero-width characters, line
// and paragraph separators, tags. A name holding one can pass for another.
constexpr CodeRange kInvisible[] = {
    {0xAD, 0xAD},       {0x61C, 0x61C},     {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool isInvisible(char32_t code) {
  const auto* range = std::lower_bound(std::begin(kInvisible), std::end(kInvisible), code,
                                       [](const CodeRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kInvisible) && range->first <= code;
}

bool isControl(char32_t code) { return code < 32 || (code >= 127 && code <= 0x9F); }

}  // namespace

std::string maskControlCharacters(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char decoded = decodeUtf8(text, i);
    if (decoded.length == 0) {
      // Not UTF-8: a lone byte from 0x80 to 0x9F is still a C1 control to a
      // terminal that reads 8-bit controls (0x9B is CSI there).
      const auto byte = static_cast<unsigned char>(text[i]);
      shown += byte >= 0x80 && byte <= 0x9F ? '?' : text[i];
      ++i;
      continue;
    }
    if (isControl(decoded.code) || isInvisible(decoded.code)) {
      shown += '?';
    } else {
      shown.append(text, i, decoded.length);
    }
    i += decoded.length;
  }
  return shown;
}

}  // namespace platform
