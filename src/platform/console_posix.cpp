#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/ending_signals_posix.h"
#include "platform/held_temporary.h"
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
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    rawModeOn = false;
  }
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The file in hand is left as it was (a save is all or nothing), its
// temporary goes, the terminal is given back, and the program ends as the
// signal would, but without a core file: SIGQUIT is also the break key.
void onEndingSignal(int signal) {
  const int savedErrno = errno;
  removeHeldTemporary();
  restoreTerminal();
  if (signal == SIGQUIT) {
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  errno = savedErrno;
}

// A signal ignored by whoever started the program stays ignored (a run in
// the background keeps going on Ctrl+C in its shell). A file-size limit is a
// failed write, as a full disk is, not the end of the run.
void handleEndingSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : kEndingSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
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

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : kEndingSignals) sigaddset(&ending, signal);
  ::sigprocmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

namespace {

// Keys one by one, no echo, Ctrl+C and Ctrl+Z as plain keys; Ctrl+\ alone
// still signals, at once, whatever the run is doing: it is the break key.
bool startRawMode() {
  if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  struct termios raw = savedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_lflag |= ISIG;
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  const long disabled = ::fpathconf(STDIN_FILENO, _PC_VDISABLE);
  const cc_t off = disabled < 0 ? 0 : static_cast<cc_t>(disabled);
  raw.c_cc[VINTR] = off;
  raw.c_cc[VSUSP] = off;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = off;
#endif
  raw.c_cc[VQUIT] = 0x1c;  // Ctrl+\ .
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // At once and discarding nothing: keys typed ahead are read as typed.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  rawModeOn = true;
  return true;
}

}  // namespace

void startConsole() {
  handleEndingSignals();
  interactive = ::isatty(STDIN_FILENO) == 1;
  if (interactive && startRawMode()) std::atexit(restoreTerminal);
}

void restoreConsole() { restoreTerminal(); }

bool consoleInputIsInteractive() { return interactive; }

bool consoleOutputIsInteractive() { return isatty(STDOUT_FILENO) == 1; }

void writeConsole(std::string_view text) { writeFd(STDOUT_FILENO, text); }

void writeErrorStream(std::string_view text) { writeFd(STDERR_FILENO, text); }

std::string_view consoleLineEnd() { return "\n"; }

bool masksControlCharacters(ConsoleStream stream) {
  static const bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  static const bool errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  return stream == ConsoleStream::Output ? outputIsTerminal : errorIsTerminal;
}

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
