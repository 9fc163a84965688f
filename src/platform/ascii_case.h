#pragma once
// Letter case of the ASCII letters alone, as switches, masks and answer keys
// take it: no locale, the same on every system.

namespace platform {

constexpr int asciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr int asciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace platform
