#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/vt_keys.h"

namespace platform {

namespace {

bool interactive = false;
bool rawModeOn = false;
struct termios savedTerminal {};

std::string pendingBytes;  // read from the terminal, not yet decoded
std::deque<int> pendingCodes;

// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscapeWaitMs = 50;

void restoreTerminal() {
  if (rawModeOn) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    rawModeOn = false;
  }
}

void onTerminatingSignal(int signal) {
  restoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void writeFd(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One read of whatever the terminal has, waiting at most timeoutMs (-1: no limit).
// False at end of input or on a timeout.
bool readMore(int timeoutMs, bool& ended) {
  ended = false;
  struct pollfd in {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&in, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    break;
  }
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      return false;
    }
    pendingBytes.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

}  // namespace

void startConsole() {
  interactive = ::isatty(STDIN_FILENO) == 1;
  if (!interactive || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  struct termios raw = savedTerminal;
  // Keys one by one, no echo, and Ctrl+C, Ctrl+Z and Ctrl+\ as plain keys.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
  rawModeOn = true;
  std::atexit(restoreTerminal);
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, onTerminatingSignal);
}

void restoreConsole() { restoreTerminal(); }

bool consoleInputIsInteractive() { return interactive; }

bool consoleOutputIsInteractive() { return isatty(STDOUT_FILENO) == 1; }

void writeConsole(std::string_view text) { writeFd(STDOUT_FILENO, text); }

void writeErrorStream(std::string_view text) { writeFd(STDERR_FILENO, text); }

std::string_view consoleLineEnd() { return "\n"; }

int readConsoleKey() {
  for (;;) {
    if (!pendingCodes.empty()) {
      const int code = pendingCodes.front();
      pendingCodes.pop_front();
      return code;
    }
    bool ended = false;
    if (pendingBytes.empty()) {
      if (!readMore(-1, ended)) return -1;
      continue;
    }
    KeyDecode key = decodeVtKey(pendingBytes, false);
    if (key.consumed == 0) {
      // Part of a sequence: more bytes, or after a short pause it is what it is.
      if (!readMore(kEscapeWaitMs, ended)) key = decodeVtKey(pendingBytes, true);
      else continue;
    }
    pendingBytes.erase(0, key.consumed);
    pendingCodes.insert(pendingCodes.end(), key.codes.begin(), key.codes.end());
  }
}

int readInputByte() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    return byte;
  }
}

}  // namespace platform
