#pragma once
// SHA-256, for the hashes by which the atlas page's policy allows its own
// inline script and style and nothing else.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string base64(const std::uint8_t* bytes, std::size_t size);
