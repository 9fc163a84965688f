// Console key events to codes: every result is nothing, a character's UTF-8
// bytes, or 0 and a BIOS code, whatever the event holds.

#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/win_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input{data, size};
  platform::WinKeyEvent event;
  event.keyDown = (input.take<std::uint8_t>() & 1) != 0;
  event.virtualKey = input.take<std::uint16_t>();
  // The console gives 8-bit scan codes and UTF-16 units, which the reader
  // joins into code points up to U+10FFFF.
  event.scanCode = input.take<std::uint8_t>();
  event.character = input.take<std::uint32_t>() % 0x110000;
  event.controlState = input.take<std::uint32_t>();

  const std::vector<int> codes = platform::mapWinKeyEvent(event);
  for (const int code : codes) fuzz::require(code >= 0 && code <= 255);
  if (codes.size() == 2 && codes[0] == 0) {
    fuzz::require(codes[1] > 0);
  } else if (!codes.empty()) {
    // One character: a lead byte (or ASCII) and then continuation bytes only.
    const int lead = codes[0];
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    fuzz::require(codes.size() == length);
    fuzz::require(length == 1 || (lead >= 0xC0 && lead <= 0xF4));
    for (std::size_t i = 1; i < codes.size(); ++i) fuzz::require((codes[i] & 0xC0) == 0x80);
  }
  return 0;
}
