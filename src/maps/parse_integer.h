#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// A signed 32-bit integer in the house syntax: leading blanks, a sign, a base
// prefix ("$", "x", "X", "0x", "0X" hexadecimal, "%" binary, "&" octal) and
// digits to the end. Anything else fails with ConversionError naming text.
std::int32_t parseInteger(std::string_view text);

// A hexadecimal digit's value, or kNotAHexDigit: the single-character case of
// parseInteger("$" + c), looked up in a table for speed.
inline constexpr std::uint8_t kNotAHexDigit = 0xFF;

namespace integer_syntax {
constexpr std::array<std::uint8_t, 256> makeDigitTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kNotAHexDigit;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  return table;
}
inline constexpr std::array<std::uint8_t, 256> kDigits = makeDigitTable();
}  // namespace integer_syntax

inline std::uint8_t hexDigitValue(unsigned char c) { return integer_syntax::kDigits[c]; }
