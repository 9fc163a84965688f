#include "platform/console.h"

#include <fcntl.h>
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
#include "platform/posix_error.h"
#include "platform/retry_eintr_posix.h"
#include "platform/vt_keys.h"

namespace platform {

namespace {

bool interactive = false;
bool rawModeOn = false;
struct termios savedTerminal {};
struct termios rawTerminal {};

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
    const ssize_t n = retryEintr([&] { return ::write(fd, text.data() + done, text.size() - done); });
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One read of whatever the terminal has, waiting at most timeoutMs (-1: no
// limit): `got` is false at the end of input and on a timeout.
SysError readMore(int timeoutMs, bool& got, bool& ended) {
  got = false;
  ended = false;
  struct pollfd in {STDIN_FILENO, POLLIN, 0};
  const int ready = retryEintr([&] { return ::poll(&in, 1, timeoutMs); });
  if (ready < 0) return errnoError(errno);
  if (ready == 0) return {};
  char buffer[256];
  const ssize_t n = retryEintr([&] { return ::read(STDIN_FILENO, buffer, sizeof buffer); });
  if (n < 0) return errnoError(errno);
  if (n == 0) {
    ended = true;
    return {};
  }
  pendingBytes.append(buffer, static_cast<std::size_t>(n));
  got = true;
  return {};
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
  rawTerminal = raw;
  rawModeOn = true;
  return true;
}

void onStop(int);

void catchStop() {
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTSTP, &action, nullptr);
}

// A stopped job gives its terminal back first, as the shell that takes it
// over expects; the stop itself is the signal's own.
void onStop(int) {
  const int savedErrno = errno;
  if (rawModeOn) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(SIGTSTP);
  catchStop();
  errno = savedErrno;
}

// Continued (a shell's fg puts its own modes back first): the run's keys
// again, but only from the foreground, where changing the terminal cannot
// stop the run once more.
void onContinue(int) {
  const int savedErrno = errno;
  if (rawModeOn && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) ::tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal);
  errno = savedErrno;
}

// Job control for a run in raw mode, unless whoever started it ignores stops.
void handleJobControl() {
  struct sigaction before {};
  if (::sigaction(SIGTSTP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  catchStop();
  struct sigaction action {};
  action.sa_handler = onContinue;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGCONT, &action, nullptr);
}

// A standard stream closed by whoever started the program would be taken by
// the next file it opens: prompts written into the report, keys read from a
// map. The null device holds its place instead.
void holdClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = retryEintr([] { return ::open("/dev/null", O_RDWR); });
    // The lowest free descriptor is this one: a lower one would be open.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace

void startConsole() {
  holdClosedStandardStreams();
  handleEndingSignals();
  interactive = ::isatty(STDIN_FILENO) == 1;
  if (interactive && startRawMode()) {
    std::atexit(restoreTerminal);
    handleJobControl();
  }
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

SysError readConsoleKey(int& key) {
  for (;;) {
    if (!pendingCodes.empty()) {
      key = pendingCodes.front();
      pendingCodes.pop_front();
      return {};
    }
    bool got = false, ended = false;
    if (pendingBytes.empty()) {
      if (const SysError error = readMore(-1, got, ended)) return error;
      if (ended) {
        key = -1;
        return {};
      }
      continue;
    }
    KeyDecode decoded = decodeVtKey(pendingBytes, false);
    if (decoded.consumed == 0) {
      // Part of a sequence: more bytes, or after a short pause it is what it is.
      if (const SysError error = readMore(kEscapeWaitMs, got, ended)) return error;
      if (got) continue;
      decoded = decodeVtKey(pendingBytes, true);
    }
    pendingBytes.erase(0, decoded.consumed);
    pendingCodes.insert(pendingCodes.end(), decoded.codes.begin(), decoded.codes.end());
  }
}

SysError readInputByte(int& byte) {
  unsigned char got = 0;
  const ssize_t n = retryEintr([&] { return ::read(STDIN_FILENO, &got, 1); });
  if (n < 0) return errnoError(errno);
  byte = n == 0 ? -1 : got;
  return {};
}

}  // namespace platform
