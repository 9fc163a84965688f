#include "session/console.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/terminal_text.h"
#include "platform/utf8.h"
#include "session/fatal_error.h"

namespace {

// A CR read from piped input ended a line or a key; an LF right behind it is
// the same line end and is skipped by the next read.
bool skipLineFeed = false;

// A read the system failed ends the run with its reason: taking it for the
// end of input would answer for the user.
int checkedRead(platform::SysError (*read)(int&)) {
  int value = -1;
  if (const platform::SysError error = read(value)) raiseFatal(ErrorKind::InputOutputError, error.text);
  return value;
}

int nextKey() { return checkedRead(platform::readConsoleKey); }

int nextPipedByte() {
  int byte = checkedRead(platform::readInputByte);
  if (skipLineFeed && byte == '\n') byte = checkedRead(platform::readInputByte);
  skipLineFeed = false;
  return byte;
}

void waitForEnterInteractive() {
  std::vector<std::string> echoed;  // one entry per shown character, with all its bytes
  for (;;) {
    const int key = nextKey();
    if (key < 0 || key == kEnterKey || key == '\n') break;
    if (key == 0) {
      nextKey();  // the extended code: a key without a character
      continue;
    }
    if (key == 8 || key == 127) {
      if (!echoed.empty()) {
        echoed.pop_back();
        platform::writeConsole("\b \b");
      }
      continue;
    }
    if (key < 32) continue;  // control keys, Ctrl+C included, are taken but not shown
    const std::string byte(1, static_cast<char>(key));
    if (platform::isUtf8Continuation(static_cast<unsigned char>(key)) && !echoed.empty()) {
      echoed.back() += byte;
    } else {
      echoed.push_back(byte);
    }
    platform::writeConsole(byte);
  }
  writeLine("");
}

}  // namespace

// Messages carry file names from the folder; the program's own texts hold
// no control characters.
void writeLine(std::string_view text) {
  std::string line = platform::masksControlCharacters(platform::ConsoleStream::Output)
                         ? platform::maskControlCharacters(text)
                         : std::string(text);
  line += platform::consoleLineEnd();
  platform::writeConsole(line);
}

void writePrompt(std::string_view text) {
  if (platform::masksControlCharacters(platform::ConsoleStream::Output)) {
    platform::writeConsole(platform::maskControlCharacters(text));
  } else {
    platform::writeConsole(text);
  }
}

void waitForEnter() {
  if (platform::consoleInputIsInteractive()) {
    waitForEnterInteractive();
    return;
  }
  // Only the line end is echoed, so a transcript reads like the screen.
  for (;;) {
    const int byte = nextPipedByte();
    if (byte < 0 || byte == '\n') break;
    if (byte == '\r') {
      skipLineFeed = true;
      break;
    }
  }
  writeLine("");
}

int readKey() {
  int key;
  if (platform::consoleInputIsInteractive()) {
    key = nextKey();
  } else {
    key = nextPipedByte();
    if (key == '\r') {
      skipLineFeed = true;
      key = kEnterKey;
    } else if (key == '\n') {
      key = kEnterKey;
    }
  }
  // Nothing is guessed for the user when the keys run out.
  if (key < 0) raiseFatal(ErrorKind::InputOutputError, "Console input ended");
  return key;
}

void stopRun() { throw RunStopped{}; }
