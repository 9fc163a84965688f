#pragma once

#include <cstdint>
#include <string_view>

// A signed 32-bit integer in the house syntax: leading blanks, a sign, a base
// prefix ("$", "x", "X", "0x", "0X" hexadecimal, "%" binary, "&" octal) and
// digits to the end. Anything else fails with ConversionError naming text.
std::int32_t parseInteger(std::string_view text);

// A hexadecimal digit's value, or kNotAHexDigit: the single-character case of
// parseInteger("$" + c), looked up in a table for speed.
inline constexpr std::uint8_t kNotAHexDigit = 0xFF;
std::uint8_t hexDigitValue(unsigned char c);
