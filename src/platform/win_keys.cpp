#include "platform/win_keys.h"

#include <string>

#include "platform/bios_keys.h"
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
  const std::optional<BiosKeyCodes> key = biosKeyOfScanCode(event.scanCode);
  if (!key) return {0, event.scanCode};
  return {0, biosCode(*key, {shift, ctrl, alt})};
}

}  // namespace platform
