#include "render/markup_text.h"

#include <charconv>

#include "platform/utf8.h"

void appendMarkupText(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = platform::decodeUtf8(text, at).length;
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
