#include "platform/console.h"

#include <windows.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "platform/held_temporary.h"
#include "platform/utf8.h"
#include "platform/win_error.h"
#include "platform/win_keys.h"

namespace platform {

namespace {

HANDLE input = INVALID_HANDLE_VALUE;
bool interactive = false;
bool modeChanged = false;
DWORD savedInputMode = 0;

std::deque<int> pendingCodes;
wchar_t pendingHighSurrogate = 0;

char pipedBuffer[4096];
DWORD pipedSize = 0, pipedAt = 0;

// One output stream. On a console, UTF-8 goes out as UTF-16; a character
// split across two writes waits for its last bytes.
struct Output {
  DWORD which;
  std::string tail;
};
Output standardOutput{STD_OUTPUT_HANDLE, {}}, standardError{STD_ERROR_HANDLE, {}};

void restoreInputMode() {
  if (modeChanged) {
    SetConsoleMode(input, savedInputMode);
    modeChanged = false;
  }
}

// Ctrl+C is a key, never an interrupt, even where it still arrives as a
// signal (sent by another program, or by a console that some layer emulates).
// Closing the window, logging off, shutting down and Ctrl+Break end the
// process from another thread; the temporary in hand goes and the console
// is put back first.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT) return TRUE;
  removeHeldTemporary();
  restoreInputMode();
  return FALSE;
}

// Bytes at the end of `text` that start a UTF-8 sequence not yet complete.
std::size_t incompleteTail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (isUtf8Continuation(byte)) continue;  // look further back
    return utf8SequenceLength(byte) > back ? back : 0;
  }
  return 0;
}

void writeBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void writeWide(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(text.size() < 8192 ? text.size() : 8192);
    if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

void writeTo(Output& output, std::string_view text) {
  const HANDLE handle = GetStdHandle(output.which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) {
    writeBytes(handle, text);
    return;
  }
  std::string bytes = std::move(output.tail);
  bytes += text;
  const std::size_t keep = incompleteTail(bytes);
  output.tail = bytes.substr(bytes.size() - keep);
  bytes.resize(bytes.size() - keep);
  writeWide(handle, toWide(bytes));
}

// Queues the codes of one input record; a character beyond the BMP comes as
// two key events, one per surrogate.
void queueKeyEvent(const KEY_EVENT_RECORD& key) {
  WinKeyEvent event{key.bKeyDown != FALSE, key.wVirtualKeyCode, key.wVirtualScanCode, key.uChar.UnicodeChar,
                    key.dwControlKeyState};
  const wchar_t unit = key.uChar.UnicodeChar;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (key.bKeyDown) pendingHighSurrogate = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!key.bKeyDown) return;
    if (pendingHighSurrogate == 0) return;
    event.character = 0x10000 + ((static_cast<std::uint32_t>(pendingHighSurrogate) - 0xD800) << 10) +
                      (static_cast<std::uint32_t>(unit) - 0xDC00);
    pendingHighSurrogate = 0;
  }
  const std::vector<int> codes = mapWinKeyEvent(event);
  for (WORD repeat = 0; repeat < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++repeat) {
    pendingCodes.insert(pendingCodes.end(), codes.begin(), codes.end());
  }
}

}  // namespace

void startConsole() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  interactive = input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode);
  if (!interactive) return;
  savedInputMode = mode;
  // Keys one by one, unechoed, and Ctrl+C as a plain key.
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  if (!SetConsoleMode(input, raw)) return;
  modeChanged = true;
  std::atexit(restoreInputMode);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void restoreConsole() { restoreInputMode(); }

bool consoleInputIsInteractive() { return interactive; }

bool consoleOutputIsInteractive() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void writeConsole(std::string_view text) { writeTo(standardOutput, text); }

void writeErrorStream(std::string_view text) { writeTo(standardError, text); }

std::string_view consoleLineEnd() { return "\r\n"; }

// A console shows what it is given: a real one obeys escape sequences where
// virtual terminal processing is on, and under a compatibility layer on a
// terminal the console hands them on to that terminal.
bool masksControlCharacters(ConsoleStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

SysError readConsoleKey(int& key) {
  while (pendingCodes.empty()) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got)) return lastWindowsError();
    if (got == 1 && record.EventType == KEY_EVENT) queueKeyEvent(record.Event.KeyEvent);
  }
  key = pendingCodes.front();
  pendingCodes.pop_front();
  return {};
}

SysError readInputByte(int& byte) {
  byte = -1;
  if (pipedAt == pipedSize) {
    if (input == INVALID_HANDLE_VALUE || input == nullptr) return {};
    DWORD got = 0;
    // The end of a file and a pipe closed by its writer end the input; any
    // other failed read is an error.
    if (!ReadFile(input, pipedBuffer, sizeof pipedBuffer, &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {};
      return windowsError(code);
    }
    if (got == 0) return {};
    pipedSize = got;
    pipedAt = 0;
  }
  byte = static_cast<unsigned char>(pipedBuffer[pipedAt++]);
  return {};
}

}  // namespace platform
