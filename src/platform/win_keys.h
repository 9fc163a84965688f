#pragma once
// Windows console key events to the codes readKey gives. Pure, so it is
// tested on every platform.

#include <cstdint>
#include <vector>

namespace platform {

struct WinKeyEvent {
  bool keyDown = true;
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  std::uint32_t character = 0;     // the event's Unicode character, 0 if none
  std::uint32_t controlState = 0;  // dwControlKeyState bits
};

// Empty for events that give no key (releases, modifiers alone); the
// character's UTF-8 bytes; or 0 followed by the BIOS extended code.
std::vector<int> mapWinKeyEvent(const WinKeyEvent& event);

}  // namespace platform
