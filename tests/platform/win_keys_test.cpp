#include "platform/win_keys.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// dwControlKeyState and virtual-key values as the console reports them.
constexpr std::uint32_t kShift = 0x10, kLeftCtrl = 0x08, kRightCtrl = 0x04, kLeftAlt = 0x02, kRightAlt = 0x01,
                        kNumLock = 0x20, kEnhanced = 0x100;

WinKeyEvent press(std::uint16_t virtualKey, std::uint16_t scanCode, std::uint32_t character = 0,
                  std::uint32_t controlState = 0) {
  return {true, virtualKey, scanCode, character, controlState};
}

struct Case {
  const char* what;
  WinKeyEvent event;
  std::vector<int> codes;
};

TEST(WinKeys, FunctionKeysWithEachModifier) {
  // F1 to F10 are scan codes 0x3B to 0x44, F11 and F12 0x57 and 0x58.
  struct Row {
    std::uint16_t virtualKey, scanCode;
    int plain, shift, ctrl, alt;
  };
  const Row rows[] = {
      {0x70, 0x3B, 59, 84, 94, 104},   {0x71, 0x3C, 60, 85, 95, 105},   {0x72, 0x3D, 61, 86, 96, 106},
      {0x73, 0x3E, 62, 87, 97, 107},   {0x74, 0x3F, 63, 88, 98, 108},   {0x75, 0x40, 64, 89, 99, 109},
      {0x76, 0x41, 65, 90, 100, 110},  {0x77, 0x42, 66, 91, 101, 111},  {0x78, 0x43, 67, 92, 102, 112},
      {0x79, 0x44, 68, 93, 103, 113},  {0x7A, 0x57, 133, 135, 137, 139}, {0x7B, 0x58, 134, 136, 138, 140},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plain);
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode)), (std::vector<int>{0, row.plain}));
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, kShift)), (std::vector<int>{0, row.shift}));
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, kLeftCtrl)), (std::vector<int>{0, row.ctrl}));
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, kRightCtrl)), (std::vector<int>{0, row.ctrl}));
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, kLeftAlt)), (std::vector<int>{0, row.alt}));
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, kRightAlt)), (std::vector<int>{0, row.alt}));
    // Lock states are not modifiers.
    EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, kNumLock)), (std::vector<int>{0, row.plain}));
  }
}

TEST(WinKeys, CursorBlockPlainShiftCtrlAndAlt) {
  struct Row {
    const char* name;
    std::uint16_t virtualKey, scanCode;
    int plain, ctrl, alt;
  };
  const Row rows[] = {
      {"Home", 0x24, 0x47, 71, 119, 151},   {"Up", 0x26, 0x48, 72, 141, 152},     {"PgUp", 0x21, 0x49, 73, 132, 153},
      {"Left", 0x25, 0x4B, 75, 115, 155},   {"Right", 0x27, 0x4D, 77, 116, 157},  {"End", 0x23, 0x4F, 79, 117, 159},
      {"Down", 0x28, 0x50, 80, 145, 160},   {"PgDn", 0x22, 0x51, 81, 118, 161},   {"Insert", 0x2D, 0x52, 82, 146, 162},
      {"Delete", 0x2E, 0x53, 83, 147, 163},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The grey keys and the keypad's (Num Lock off) share their scan codes.
    for (std::uint32_t block : {std::uint32_t{kEnhanced}, std::uint32_t{0}}) {
      EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, block)), (std::vector<int>{0, row.plain}));
      EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, block | kShift)),
                (std::vector<int>{0, row.plain}));
      EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, block | kLeftCtrl)),
                (std::vector<int>{0, row.ctrl}));
      EXPECT_EQ(mapWinKeyEvent(press(row.virtualKey, row.scanCode, 0, block | kLeftAlt)),
                (std::vector<int>{0, row.alt}));
    }
  }
}

TEST(WinKeys, CharacterKeysAndSpecialCombinations) {
  const Case cases[] = {
      {"y", press(0x59, 0x15, 'y'), {'y'}},
      {"Shift+Y", press(0x59, 0x15, 'Y', kShift), {'Y'}},
      {"Ctrl+C", press(0x43, 0x2E, 3, kLeftCtrl), {3}},
      {"Enter", press(0x0D, 0x1C, 13), {13}},
      {"keypad Enter", press(0x0D, 0x1C, 13, kEnhanced), {13}},
      {"Escape", press(0x1B, 0x01, 27), {27}},
      {"Backspace", press(0x08, 0x0E, 8), {8}},
      {"Tab", press(0x09, 0x0F, 9), {9}},
      {"Shift+Tab", press(0x09, 0x0F, 9, kShift), {0, 15}},
      {"Alt+Y gives its character", press(0x59, 0x15, 'y', kLeftAlt), {'y'}},
      {"AltGr+Q is Ctrl+Alt with a character", press(0x51, 0x10, '@', kRightAlt | kLeftCtrl), {'@'}},
      {"e acute", press(0x00, 0x00, 0xE9), {0xC3, 0xA9}},
      {"euro sign", press(0x45, 0x12, 0x20AC, kRightAlt | kLeftCtrl), {0xE2, 0x82, 0xAC}},
      {"beyond the BMP", press(0x00, 0x00, 0x1F600), {0xF0, 0x9F, 0x98, 0x80}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapWinKeyEvent(c.event), c.codes) << c.what;
}

TEST(WinKeys, ModifiersAloneAndReleasesGiveNothing) {
  const Case cases[] = {
      {"Shift", press(0x10, 0x2A, 0, kShift), {}},
      {"right Shift", press(0x10, 0x36, 0, kShift), {}},
      {"Ctrl", press(0x11, 0x1D, 0, kLeftCtrl), {}},
      {"right Ctrl", press(0x11, 0x1D, 0, kRightCtrl | kEnhanced), {}},
      {"Alt", press(0x12, 0x38, 0, kLeftAlt), {}},
      {"Caps Lock", press(0x14, 0x3A), {}},
      {"Num Lock", press(0x90, 0x45, 0, kEnhanced), {}},
      {"Scroll Lock", press(0x91, 0x46), {}},
      {"Windows key", press(0x5B, 0x5B, 0, kEnhanced), {}},
      {"release of y", {false, 0x59, 0x15, 'y', 0}, {}},
      {"release of F1", {false, 0x70, 0x3B, 0, 0}, {}},
      {"release of Enter", {false, 0x0D, 0x1C, 13, 0}, {}},
      {"release of Shift", {false, 0x10, 0x2A, 0, 0}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapWinKeyEvent(c.event), c.codes) << c.what;
}

TEST(WinKeys, AltKeypadCharacterComesWithTheReleaseOfAlt) {
  EXPECT_EQ(mapWinKeyEvent({false, 0x12, 0x38, 0xE9, 0}), (std::vector<int>{0xC3, 0xA9}));
}

}  // namespace
}  // namespace platform
