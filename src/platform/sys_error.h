#pragma once
// What the operating system said when a call failed, in portable form.

#include <string>

namespace platform {

enum class ErrorClass { None, NotFound, AccessDenied, DiskFull, Other };

struct SysError {
  ErrorClass kind = ErrorClass::None;
  int code = 0;       // errno or GetLastError()
  std::string text;   // the system's text for code: UTF-8, at most 255 characters, no trailing line end

  explicit operator bool() const { return kind != ErrorClass::None; }
};

}  // namespace platform
