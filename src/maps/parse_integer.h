#pragma once

#include <cstdint>
#include <string_view>

// A signed 32-bit integer in the house syntax: leading blanks, a sign, a base
// prefix ("$", "x", "X", "0x", "0X" hexadecimal, "%" binary, "&" octal) and
// digits to the end. Anything else fails with ConversionError naming text.
std::int32_t parseInteger(std::string_view text);

// A hexadecimal digit's value, or kNotAHexDigit: the single-character case of
// parseInteger("$" + c).
inline constexpr std::uint8_t kNotAHexDigit = 0xFF;

// Masks rather than a table or branches, so that loops over many digits
// vectorize.
inline std::uint8_t hexDigitValue(unsigned char c) {
  const auto decimal = static_cast<std::uint8_t>(c - '0');
  const auto letter = static_cast<std::uint8_t>((c | 0x20) - 'a');  // either case
  const auto isDecimal = static_cast<std::uint8_t>(0u - (decimal < 10));
  const auto isLetter = static_cast<std::uint8_t>(0u - (letter < 6));
  return static_cast<std::uint8_t>((decimal & isDecimal) | ((letter + 10) & isLetter) | ~(isDecimal | isLetter));
}
