#include "platform/win_keys.h"

#include <string>

#include "platform/utf8.h"

namespace platform {

namespace {

// dwControlKeyState bits.
constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004, kLeftCtrl = 0x0008,
                        kShiftDown = 0x0010;

// Virtual keys that only modify or toggle: Shift, Ctrl, Alt (and their left
// and right forms), the Windows keys, Caps Lock, Num Lock, Scroll Lock.
bool isModifierKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case 0x10: case 0x11: case 0x12:                      // VK_SHIFT, VK_CONTROL, VK_MENU
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
    case 0x5B: case 0x5C:                                  // VK_LWIN, VK_RWIN
    case 0x14: case 0x90: case 0x91:                       // Caps, Num and Scroll Lock
      return true;
    default: return false;
  }
}

constexpr std::uint16_t kVkMenu = 0x12, kVkTab = 0x09;

struct Codes {
  int plain, shift, ctrl, alt;
};

// The BIOS code of a key without a character, by scan code, plain and with
// Shift, Ctrl and Alt. The cursor block gives the same codes with Shift.
bool biosCodes(std::uint16_t scanCode, Codes& codes) {
  static constexpr Codes kFunction[10] = {
      {59, 84, 94, 104},  {60, 85, 95, 105}, {61, 86, 96, 106},  {62, 87, 97, 107},  {63, 88, 98, 108},
      {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
  };
  if (scanCode >= 0x3B && scanCode <= 0x44) {
    codes = kFunction[scanCode - 0x3B];
    return true;
  }
  switch (scanCode) {
    case 0x57: codes = {133, 135, 137, 139}; return true;  // F11
    case 0x58: codes = {134, 136, 138, 140}; return true;  // F12
    case 0x47: codes = {71, 71, 119, 151}; return true;    // Home
    case 0x48: codes = {72, 72, 141, 152}; return true;    // Up
    case 0x49: codes = {73, 73, 132, 153}; return true;    // Page Up
    case 0x4B: codes = {75, 75, 115, 155}; return true;    // Left
    case 0x4D: codes = {77, 77, 116, 157}; return true;    // Right
    case 0x4F: codes = {79, 79, 117, 159}; return true;    // End
    case 0x50: codes = {80, 80, 145, 160}; return true;    // Down
    case 0x51: codes = {81, 81, 118, 161}; return true;    // Page Down
    case 0x52: codes = {82, 82, 146, 162}; return true;    // Insert
    case 0x53: codes = {83, 83, 147, 163}; return true;    // Delete
    default: return false;
  }
}

std::vector<int> utf8Bytes(std::uint32_t c) {
  std::string bytes;
  appendUtf8(bytes, c);
  std::vector<int> codes;
  for (const char byte : bytes) codes.push_back(static_cast<unsigned char>(byte));
  return codes;
}

}  // namespace

std::vector<int> mapWinKeyEvent(const WinKeyEvent& event) {
  // A character typed as Alt plus keypad digits arrives with the release of Alt.
  if (!event.keyDown) {
    if (event.virtualKey == kVkMenu && event.character != 0) return utf8Bytes(event.character);
    return {};
  }
  if (isModifierKey(event.virtualKey)) return {};
  const bool alt = (event.controlState & (kLeftAlt | kRightAlt)) != 0;
  const bool ctrl = (event.controlState & (kLeftCtrl | kRightCtrl)) != 0;
  const bool shift = (event.controlState & kShiftDown) != 0;
  // The console gives Shift+Tab the Tab character; the BIOS has a code for it.
  if (event.virtualKey == kVkTab && shift && !ctrl && !alt) return {0, 15};
  if (event.character != 0) return utf8Bytes(event.character);
  if (event.scanCode == 0) return {};
  Codes codes{};
  if (!biosCodes(event.scanCode, codes)) return {0, event.scanCode};
  return {0, alt ? codes.alt : ctrl ? codes.ctrl : shift ? codes.shift : codes.plain};
}

}  // namespace platform
