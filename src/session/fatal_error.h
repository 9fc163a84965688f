#pragma once
// Errors that nothing handles: each ends the run through the top-level handler.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ErrorKind {
  ConversionError,
  RangeError,
  ListIndexError,
  FileOpenError,
  FileCreateError,
  FileWriteError,
  InputOutputError,
  ProcessStartError,
  OutOfMemoryError,  // a file too large for the memory at hand
};

std::string_view kindName(ErrorKind kind);

struct FatalError {
  ErrorKind kind;
  std::string message;
  std::vector<std::uint32_t> stack;  // throw site first, then its callers
};

[[noreturn]] void raiseFatal(ErrorKind kind, std::string message);

// The errors with fixed message forms.
[[noreturn]] void raiseConversionError(std::string_view text);
[[noreturn]] void raiseRangeError();
[[noreturn]] void raiseListIndexError(std::int64_t index);

// The text the top-level handler writes to standard error.
std::string formatFatalReport(const FatalError& error, std::string_view lineEnd);
