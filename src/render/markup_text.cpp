#include "render/markup_text.h"

#include <charconv>

namespace {

// Length of the UTF-8 sequence that starts text[at], or 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                  : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

void appendMarkupText(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text, at);
    const char c = text[at];
    if (length == 0 || (static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) {
      out += '?';
      at += length == 0 ? 1 : length;
      continue;
    }
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out.append(text.substr(at, length));
    at += length;
  }
}

std::string markupText(std::string_view text) {
  std::string out;
  appendMarkupText(out, text);
  return out;
}

void appendInteger(std::string& out, std::int64_t value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}
