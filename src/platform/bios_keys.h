#pragma once
// The PC BIOS extended codes of the keys without a character, which readKey
// gives after a 0 on every console.

#include <cstdint>
#include <optional>

namespace platform {

// In the order of kBiosKeys.
enum class BiosKey {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
};

struct BiosKeyCodes {
  std::uint16_t scanCode;       // the key's make code
  int plain, shift, ctrl, alt;  // the cursor block gives the plain code with Shift
};

inline constexpr BiosKeyCodes kBiosKeys[] = {
    {0x3B, 59, 84, 94, 104},   {0x3C, 60, 85, 95, 105},   {0x3D, 61, 86, 96, 106},    {0x3E, 62, 87, 97, 107},
    {0x3F, 63, 88, 98, 108},   {0x40, 64, 89, 99, 109},   {0x41, 65, 90, 100, 110},   {0x42, 66, 91, 101, 111},
    {0x43, 67, 92, 102, 112},  {0x44, 68, 93, 103, 113},  {0x57, 133, 135, 137, 139}, {0x58, 134, 136, 138, 140},
    {0x47, 71, 71, 119, 151},  {0x48, 72, 72, 141, 152},  {0x49, 73, 73, 132, 153},   {0x4B, 75, 75, 115, 155},
    {0x4D, 77, 77, 116, 157},  {0x4F, 79, 79, 117, 159},  {0x50, 80, 80, 145, 160},   {0x51, 81, 81, 118, 161},
    {0x52, 82, 82, 146, 162},  {0x53, 83, 83, 147, 163},
};

struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};

// Alt wins over Ctrl, and Ctrl over Shift.
constexpr int biosCode(const BiosKeyCodes& key, KeyModifiers held) {
  return held.alt ? key.alt : held.ctrl ? key.ctrl : held.shift ? key.shift : key.plain;
}
constexpr int biosCode(BiosKey key, KeyModifiers held) { return biosCode(kBiosKeys[static_cast<int>(key)], held); }

// The key of a scan code, when it is one of these.
constexpr std::optional<BiosKeyCodes> biosKeyOfScanCode(std::uint16_t scanCode) {
  for (const BiosKeyCodes& key : kBiosKeys) {
    if (key.scanCode == scanCode) return key;
  }
  return std::nullopt;
}

}  // namespace platform
