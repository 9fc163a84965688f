/*
 * Drives mapWinKeyEvent with console key events built by hand and compares the list of codes it
 * returns. Apart from Shift+Tab, a pressed key with a character gives that character, one code for
 * each UTF-8 byte; function and cursor keys give 0 and then a BIOS code chosen by the modifiers
 * held. Modifier keys and releases give an empty list, except that a release of Alt may carry a
 * character.
 */
#include "platform/win_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// dwControlKeyState and virtual-key values as the console reports them.
constexpr std::uint32_t kShift = 0x10, kLeftCtrl = 0x08, kRightCtrl = 0x04, kLeftAlt = 0x02, kRightAlt = 0x01,
                        kNumLock = 0x20, kEnhanced = 0x100;

// Builds a key going down. The defaults suit a key without a character and with no modifier held.
// Releases are written out as WinKeyEvent, since the first field here is always true.
WinKeyEvent press(std::uint16_t virtualKey, std::uint16_t scanCode, std::uint32_t character = 0,
                  std::uint32_t controlState = 0) {
  return {true, virtualKey, scanCode, character, controlState};
}

struct Case {
  const char* what;
  WinKeyEvent event;
  std::vector<int> codes;
};

// Stated from the BIOS's own numbering, not from the program's table: F1 to
// F10 give their scan codes 59 to 68, with Shift 25 more, with Ctrl 35 more,
// with Alt 45 more; F11 and F12 give 133 and 134, then 135 and 136 with
// Shift, 137 and 138 with Ctrl, 139 and 140 with Alt.
TEST(WinKeys, FunctionKeysWithEachModifier) {
  // F1 to F10 run in step in virtual key, scan code and plain code, so one counter makes all
  // three. F10, with n = 9, is 0x79 and 68, and becomes 93 with Shift, 103 with Ctrl and 113 with
  // Alt.
  for (int n = 0; n < 10; ++n) {
    const auto virtualKey = static_cast<std::uint16_t>(0x70 + n);  // VK_F1 ...
    const auto scanCode = static_cast<std::uint16_t>(59 + n);
    const int plain = 59 + n;
    SCOPED_TRACE("F" + std::to_string(n + 1));
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode)), (std::vector<int>{0, plain}));
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode, 0, kShift)), (std::vector<int>{0, plain + 25}));
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode, 0, kLeftCtrl)), (std::vector<int>{0, plain + 35}));
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode, 0, kRightCtrl)), (std::vector<int>{0, plain + 35}));
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode, 0, kLeftAlt)), (std::vector<int>{0, plain + 45}));
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode, 0, kRightAlt)), (std::vector<int>{0, plain + 45}));
    // Lock states are not modifiers.
    EXPECT_EQ(mapWinKeyEvent(press(virtualKey, scanCode, 0, kNumLock)), (std::vector<int>{0, plain}));
  }
  // F11 and F12 leave that sequence and are listed one by one. The last rows hold two modifiers at
  // once: Alt goes before Ctrl and Ctrl before Shift, so Ctrl+Alt+F1 is 59 + 45 = 104 and
  // Shift+Ctrl+F2 is 60 + 35 = 95.
  const Case cases[] = {
      {"F11", press(0x7A, 0x57), {0, 133}},
      {"F12", press(0x7B, 0x58), {0, 134}},
      {"Shift+F11", press(0x7A, 0x57, 0, kShift), {0, 135}},
      {"Shift+F12", press(0x7B, 0x58, 0, kShift), {0, 136}},
      {"Ctrl+F11", press(0x7A, 0x57, 0, kLeftCtrl), {0, 137}},
      {"right Ctrl+F12", press(0x7B, 0x58, 0, kRightCtrl), {0, 138}},
      {"Alt+F11", press(0x7A, 0x57, 0, kLeftAlt), {0, 139}},
      {"right Alt+F12", press(0x7B, 0x58, 0, kRightAlt), {0, 140}},
      {"Ctrl+Alt+F1: Alt wins", press(0x70, 0x3B, 0, kLeftCtrl | kLeftAlt), {0, 104}},
      {"Shift+Ctrl+F2: Ctrl wins", press(0x71, 0x3C, 0, kShift | kLeftCtrl), {0, 95}},
      {"Shift+Alt+F12: Alt wins", press(0x7B, 0x58, 0, kShift | kLeftAlt), {0, 140}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapWinKeyEvent(c.event), c.codes) << c.what;
}

TEST(WinKeys, CursorBlockPlainShiftCtrlAndAlt) {
  // Virtual keys VK_HOME ... VK_DELETE with their make codes; the codes are
  // the BIOS's for the key alone, with Ctrl and with Alt. Shift changes none.
  const Case cases[] = {
      {"Home", press(0x24, 0x47), {0, 71}},         {"Ctrl+Home", press(0x24, 0x47, 0, kLeftCtrl), {0, 119}},
      {"Alt+Home", press(0x24, 0x47, 0, kLeftAlt), {0, 151}},
      {"Up", press(0x26, 0x48), {0, 72}},           {"Ctrl+Up", press(0x26, 0x48, 0, kLeftCtrl), {0, 141}},
      {"Alt+Up", press(0x26, 0x48, 0, kLeftAlt), {0, 152}},
      {"Page Up", press(0x21, 0x49), {0, 73}},      {"Ctrl+Page Up", press(0x21, 0x49, 0, kLeftCtrl), {0, 132}},
      {"Alt+Page Up", press(0x21, 0x49, 0, kLeftAlt), {0, 153}},
      {"Left", press(0x25, 0x4B), {0, 75}},         {"Ctrl+Left", press(0x25, 0x4B, 0, kLeftCtrl), {0, 115}},
      {"Alt+Left", press(0x25, 0x4B, 0, kLeftAlt), {0, 155}},
      {"Right", press(0x27, 0x4D), {0, 77}},        {"Ctrl+Right", press(0x27, 0x4D, 0, kLeftCtrl), {0, 116}},
      {"Alt+Right", press(0x27, 0x4D, 0, kLeftAlt), {0, 157}},
      {"End", press(0x23, 0x4F), {0, 79}},          {"Ctrl+End", press(0x23, 0x4F, 0, kLeftCtrl), {0, 117}},
      {"Alt+End", press(0x23, 0x4F, 0, kLeftAlt), {0, 159}},
      {"Down", press(0x28, 0x50), {0, 80}},         {"Ctrl+Down", press(0x28, 0x50, 0, kLeftCtrl), {0, 145}},
      {"Alt+Down", press(0x28, 0x50, 0, kLeftAlt), {0, 160}},
      {"Page Down", press(0x22, 0x51), {0, 81}},    {"Ctrl+Page Down", press(0x22, 0x51, 0, kLeftCtrl), {0, 118}},
      {"Alt+Page Down", press(0x22, 0x51, 0, kLeftAlt), {0, 161}},
      {"Insert", press(0x2D, 0x52), {0, 82}},       {"Ctrl+Insert", press(0x2D, 0x52, 0, kLeftCtrl), {0, 146}},
      {"Alt+Insert", press(0x2D, 0x52, 0, kLeftAlt), {0, 162}},
      {"Delete", press(0x2E, 0x53), {0, 83}},       {"Ctrl+Delete", press(0x2E, 0x53, 0, kLeftCtrl), {0, 147}},
      {"Alt+Delete", press(0x2E, 0x53, 0, kLeftAlt), {0, 163}},
  };
  for (const Case& c : cases) {
    // The grey keys and the keypad's (Num Lock off) share their scan codes;
    // Shift leaves the code as it is.
    for (const std::uint32_t also : {std::uint32_t{kEnhanced}, std::uint32_t{0}, std::uint32_t{kShift}}) {
      // A copy, as the table is const and each pass starts from the row's own state.
      WinKeyEvent event = c.event;
      // The bit joins the row's modifiers, so Ctrl+Home is also tried as Shift+Ctrl+Home and must
      // still give 119.
      event.controlState |= also;
      EXPECT_EQ(mapWinKeyEvent(event), c.codes) << c.what << " with state " << also;
    }
  }
}

TEST(WinKeys, CharacterKeysAndSpecialCombinations) {
  // The character decides here, not the modifiers: Alt+Y gives 'y', and AltGr, reported as right
  // Alt with left Ctrl, gives '@'. Shift+Tab is the exception, as its character 9 is also plain
  // Tab's and only the pair 0, 15 tells them apart. Characters beyond ASCII are split into UTF-8
  // bytes: 0xE9 gives 0xC3 and 0xA9.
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
  // The locks and the Windows key must give an empty list, not a pair that starts with 0. The
  // releases of y and Enter do carry a character and still give nothing, or each keystroke would
  // count twice.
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
  // Windows puts a character typed as Alt with keypad digits into the key-up event of Alt, virtual
  // key 0x12. Releases therefore cannot be dropped on sight: this one has character 0xE9 and gives
  // its two bytes, while the release of Shift above has character 0 and gives none.
  EXPECT_EQ(mapWinKeyEvent({false, 0x12, 0x38, 0xE9, 0}), (std::vector<int>{0xC3, 0xA9}));
}

}  // namespace
}  // namespace platform
