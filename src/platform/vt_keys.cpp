#include "platform/vt_keys.h"

#include <string>

namespace platform {

namespace {

constexpr char kEsc = '\x1b';

enum Modifier { kShift = 1, kAlt = 2, kCtrl = 4 };

struct FunctionCodes {
  int plain, shift, ctrl, alt;
};

// F1 to F12: the BIOS codes plain and with Shift, Ctrl and Alt.
constexpr FunctionCodes kFunctionKeys[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

// The cursor block: plain (Shift gives the same), Ctrl and Alt.
struct CursorCodes {
  int plain, ctrl, alt;
};
constexpr CursorCodes kHome{71, 119, 151}, kUp{72, 141, 152}, kPageUp{73, 132, 153}, kLeft{75, 115, 155},
    kRight{77, 116, 157}, kEnd{79, 117, 159}, kDown{80, 145, 160}, kPageDown{81, 118, 161}, kInsert{82, 146, 162},
    kDelete{83, 147, 163};

KeyDecode extended(std::size_t consumed, int code) { return {consumed, {0, code}}; }

int functionCode(int index, int modifiers) {
  const FunctionCodes& f = kFunctionKeys[index];
  if (modifiers & kAlt) return f.alt;
  if (modifiers & kCtrl) return f.ctrl;
  if (modifiers & kShift) return f.shift;
  return f.plain;
}

int cursorCode(const CursorCodes& c, int modifiers) {
  if (modifiers & kAlt) return c.alt;
  if (modifiers & kCtrl) return c.ctrl;
  return c.plain;
}

// The xterm modifier parameter is 1 plus the bits Shift 1, Alt 2, Ctrl 4.
int modifiersOf(int parameter) { return parameter > 1 ? (parameter - 1) & 7 : 0; }

int letterKey(char final, int modifiers) {
  switch (final) {
    case 'A': return cursorCode(kUp, modifiers);
    case 'B': return cursorCode(kDown, modifiers);
    case 'C': return cursorCode(kRight, modifiers);
    case 'D': return cursorCode(kLeft, modifiers);
    case 'H': return cursorCode(kHome, modifiers);
    case 'F': return cursorCode(kEnd, modifiers);
    case 'P': return functionCode(0, modifiers);
    case 'Q': return functionCode(1, modifiers);
    case 'R': return functionCode(2, modifiers);
    case 'S': return functionCode(3, modifiers);
    default: return -1;
  }
}

int tildeKey(int number, int modifiers) {
  switch (number) {
    case 1: case 7: return cursorCode(kHome, modifiers);
    case 2: return cursorCode(kInsert, modifiers);
    case 3: return cursorCode(kDelete, modifiers);
    case 4: case 8: return cursorCode(kEnd, modifiers);
    case 5: return cursorCode(kPageUp, modifiers);
    case 6: return cursorCode(kPageDown, modifiers);
    case 11: case 12: case 13: case 14: case 15: return functionCode(number - 11, modifiers);
    case 17: case 18: case 19: case 20: case 21: return functionCode(number - 12, modifiers);
    case 23: case 24: return functionCode(number - 13, modifiers);
    default: return -1;
  }
}

KeyDecode decodeCsi(std::string_view pending, bool inputIdle) {
  // ESC [ parameters final; the Linux console's F1 to F5 are ESC [ [ A to E.
  if (pending.size() >= 3 && pending[2] == '[') {
    if (pending.size() < 4) return inputIdle ? KeyDecode{1, {27}} : KeyDecode{};
    const char letter = pending[3];
    if (letter >= 'A' && letter <= 'E') return extended(4, functionCode(letter - 'A', 0));
    return {4, {}};
  }
  std::size_t i = 2;
  // Numbers beyond any key's stop growing, so that a long run of digits
  // cannot overflow.
  constexpr int kLargestParameter = 9999;
  int parameters[2] = {0, 0};
  int count = 0;
  bool any = false;
  for (; i < pending.size(); ++i) {
    const char c = pending[i];
    if (c >= '0' && c <= '9') {
      if (count < 2 && parameters[count] <= kLargestParameter) parameters[count] = parameters[count] * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      ++count;
    } else {
      break;
    }
  }
  if (i >= pending.size()) return inputIdle ? KeyDecode{1, {27}} : KeyDecode{};
  const char final = pending[i];
  const std::size_t consumed = i + 1;
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7e) return {consumed, {}};
  if (final == 'Z') return extended(consumed, 15);
  const int modifiers = modifiersOf(count >= 1 ? parameters[1] : 0);
  int code = -1;
  if (final == '~') {
    if (any) code = tildeKey(parameters[0], modifiers);
  } else {
    code = letterKey(final, modifiers);
  }
  if (code < 0) return {consumed, {}};
  return extended(consumed, code);
}

KeyDecode decodeSs3(std::string_view pending, bool inputIdle) {
  if (pending.size() < 3) return inputIdle ? KeyDecode{1, {27}} : KeyDecode{};
  const char final = pending[2];
  if (final == 'M') return {3, {13}};  // keypad ENTER
  const int code = letterKey(final, 0);
  if (code < 0) return {3, {}};
  return extended(3, code);
}

}  // namespace

KeyDecode decodeVtKey(std::string_view pending, bool inputIdle) {
  if (pending.empty()) return {};
  if (pending[0] != kEsc) return {1, {static_cast<unsigned char>(pending[0])}};
  if (pending.size() == 1) return inputIdle ? KeyDecode{1, {27}} : KeyDecode{};
  if (pending[1] == '[') return decodeCsi(pending, inputIdle);
  if (pending[1] == 'O') return decodeSs3(pending, inputIdle);
  return {1, {27}};
}

}  // namespace platform
