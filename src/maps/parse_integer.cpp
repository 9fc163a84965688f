/*
 * Reads the text once from left to right: blanks, sign, base prefix, then digits gathered as an
 * unsigned magnitude that gets its sign last. A failed check reports the whole text, not the part
 * reached.
 */
#include "maps/parse_integer.h"

#include "session/fatal_error.h"

namespace {

constexpr std::size_t kLongestText = 255;

}  // namespace

std::int32_t parseInteger(std::string_view text) {
  const auto invalid = [text] { raiseConversionError(text); };
  if (text.size() > kLongestText) invalid();
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  unsigned base = 10;
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    at += 2;
  } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    base = 16;
    ++at;
  } else if (!rest.empty() && rest[0] == '%') {
    base = 2;
    ++at;
  } else if (!rest.empty() && rest[0] == '&') {
    base = 8;
    ++at;
  }
  if (at == text.size()) invalid();

  // Decimal must fit the signed range; other bases may use all 32 bits as a
  // two's-complement pattern.
  const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const std::uint8_t digit = hexDigitValue(static_cast<unsigned char>(text[at]));
    // kNotAHexDigit is 255, above every base, so this one test also rejects characters that are no
    // digit at all.
    if (digit >= base) invalid();
    magnitude = magnitude * base + digit;
    // Checked after every digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > limit) invalid();
  }
  std::uint32_t value = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation wraps, so "-2147483648" keeps the pattern 0x80000000 and comes out as the
  // smallest value; "$FFFFFFFF" without a sign is -1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}
