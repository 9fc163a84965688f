/*
 * Raises the errors that end a run and formats the report printed for them. The helpers with fixed
 * wording go through one raising function, which records the call stack as it throws. The
 * formatter later turns kind, message and stack into text, using the line end its caller passes.
 */
#include "session/fatal_error.h"

#include <cstdio>

#include "platform/stack_trace.h"

std::string_view kindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ConversionError: return "ConversionError";
    case ErrorKind::RangeError: return "RangeError";
    case ErrorKind::ListIndexError: return "ListIndexError";
    case ErrorKind::FileOpenError: return "FileOpenError";
    case ErrorKind::FileCreateError: return "FileCreateError";
    case ErrorKind::FileWriteError: return "FileWriteError";
    case ErrorKind::InputOutputError: return "InputOutputError";
    case ErrorKind::ProcessStartError: return "ProcessStartError";
    case ErrorKind::OutOfMemoryError: return "OutOfMemoryError";
  }
  // Reached just for a value outside the enumeration.
  return "FatalError";
}

// Not inlined, so that the return address is the throw site's.
__attribute__((noinline)) void raiseFatal(ErrorKind kind, std::string message) {
  FatalError error{kind, std::move(message), platform::captureStack(0)};
  throw error;
}

void raiseConversionError(std::string_view text) {
  raiseFatal(ErrorKind::ConversionError, "\"" + std::string(text) + "\" is an invalid integer");
}

void raiseRangeError() { raiseFatal(ErrorKind::RangeError, "Range check error"); }

void raiseListIndexError(std::int64_t index) {
  raiseFatal(ErrorKind::ListIndexError, "List index (" + std::to_string(index) + ") out of bounds");
}

// Eight digits and the closing zero fill the nine bytes; 0x1A2B gives "00001A2B".
static std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string formatFatalReport(const FatalError& error, std::string_view lineEnd) {
  // The first frame is the throw site. An empty stack gives address 0, in the heading and again
  // below as the single frame line.
  const std::uint32_t site = error.stack.empty() ? 0 : error.stack.front();
  std::string out = "An unhandled exception occurred at $" + hex8(site) + ":";
  out += lineEnd;
  out += std::string(kindName(error.kind)) + ": " + error.message;
  out += lineEnd;
  for (std::uint32_t frame : error.stack) {
    out += "  $" + hex8(frame);
    out += lineEnd;
  }
  if (error.stack.empty()) {
    out += "  $" + hex8(site);
    out += lineEnd;
  }
  out += lineEnd;
  return out;
}
