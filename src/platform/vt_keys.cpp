/*
 * Turns the front of a terminal's input into one key at a time. decodeVtKey sends ESC [ to
 * decodeCsi and ESC O to decodeSs3, which get the BIOS code from letterKey or tildeKey. A result
 * with consumed 0 means the bytes must be kept until more arrive; otherwise the caller drops that
 * many, even when codes is empty, and calls again for the rest.
 */
#include "platform/vt_keys.h"

#include <string>

#include "platform/bios_keys.h"

namespace platform {

namespace {

constexpr char kEsc = '\x1b';

enum Modifier { kShift = 1, kAlt = 2, kCtrl = 4 };

KeyDecode extended(std::size_t consumed, int code) { return {consumed, {0, code}}; }

int codeOf(BiosKey key, int modifiers) {
  // The order here is Shift, Ctrl, Alt, unlike that of the bits.
  return biosCode(key, {(modifiers & kShift) != 0, (modifiers & kCtrl) != 0, (modifiers & kAlt) != 0});
}

// F1 is index 0.
int functionCode(int index, int modifiers) {
  // Relies on BiosKey listing the function keys one after another from F1.
  return codeOf(static_cast<BiosKey>(static_cast<int>(BiosKey::F1) + index), modifiers);
}

// The xterm modifier parameter is 1 plus the bits Shift 1, Alt 2, Ctrl 4.
int modifiersOf(int parameter) { return parameter > 1 ? (parameter - 1) & 7 : 0; }

int letterKey(char final, int modifiers) {
  switch (final) {
    case 'A': return codeOf(BiosKey::Up, modifiers);
    case 'B': return codeOf(BiosKey::Down, modifiers);
    case 'C': return codeOf(BiosKey::Right, modifiers);
    case 'D': return codeOf(BiosKey::Left, modifiers);
    case 'H': return codeOf(BiosKey::Home, modifiers);
    case 'F': return codeOf(BiosKey::End, modifiers);
    case 'P': return functionCode(0, modifiers);
    case 'Q': return functionCode(1, modifiers);
    case 'R': return functionCode(2, modifiers);
    case 'S': return functionCode(3, modifiers);
    default: return -1;
  }
}

// The numbers skip 16 and 22, so the offset grows by one after each gap: 15 is F5 (index 4), 17 is
// F6 (index 5), 23 is F11 (index 10).
int tildeKey(int number, int modifiers) {
  switch (number) {
    case 1: case 7: return codeOf(BiosKey::Home, modifiers);
    case 2: return codeOf(BiosKey::Insert, modifiers);
    case 3: return codeOf(BiosKey::Delete, modifiers);
    case 4: case 8: return codeOf(BiosKey::End, modifiers);
    case 5: return codeOf(BiosKey::PageUp, modifiers);
    case 6: return codeOf(BiosKey::PageDown, modifiers);
    case 11: case 12: case 13: case 14: case 15: return functionCode(number - 11, modifiers);
    case 17: case 18: case 19: case 20: case 21: return functionCode(number - 12, modifiers);
    case 23: case 24: return functionCode(number - 13, modifiers);
    default: return -1;
  }
}

KeyDecode decodeCsi(std::string_view pending, bool inputIdle) {
  // ESC [ parameters final; the Linux console's F1 to F5 are ESC [ [ A to E.
  if (pending.size() >= 3 && pending[2] == '[') {
    // Cut short: wait, or once input is idle take the ESC alone as Escape, leaving the "[" bytes
    // to be read as plain characters by later calls.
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
      // Parameters past the second are skipped, which also keeps the index inside the array.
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
  // ESC [ 1 ; 5 A has 5 as its second parameter: 5 - 1 = 4 is Ctrl, so the key is Ctrl+Up.
  const int modifiers = modifiersOf(count >= 1 ? parameters[1] : 0);
  int code = -1;
  if (final == '~') {
    if (any) code = tildeKey(parameters[0], modifiers);
  } else {
    code = letterKey(final, modifiers);
  }
  // An unknown but complete sequence is consumed without a key, so its bytes do not show up as
  // typed text.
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
  // A character beyond ASCII thus comes out byte by byte, over several calls.
  if (pending[0] != kEsc) return {1, {static_cast<unsigned char>(pending[0])}};
  if (pending.size() == 1) return inputIdle ? KeyDecode{1, {27}} : KeyDecode{};
  if (pending[1] == '[') return decodeCsi(pending, inputIdle);
  if (pending[1] == 'O') return decodeSs3(pending, inputIdle);
  // ESC before another byte is the Escape key; that byte stays for the next call.
  return {1, {27}};
}

}  // namespace platform
