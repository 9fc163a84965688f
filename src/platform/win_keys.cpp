#include "platform/win_keys.h"

namespace platform {

std::vector<int> mapWinKeyEvent(const WinKeyEvent& event) {
  if (!event.keyDown) return {};
  std::vector<int> codes;
  const std::uint32_t c = event.character;
  if (c == 0) return codes;
  if (c < 0x80) {
    codes.push_back(static_cast<int>(c));
  } else if (c < 0x800) {
    codes = {static_cast<int>(0xc0 | (c >> 6)), static_cast<int>(0x80 | (c & 0x3f))};
  } else {
    codes = {static_cast<int>(0xe0 | (c >> 12)), static_cast<int>(0x80 | ((c >> 6) & 0x3f)),
             static_cast<int>(0x80 | (c & 0x3f))};
  }
  return codes;
}

}  // namespace platform
