/*
 * Turns an errno value into a SysError that holds a broad class, the code itself and the system's
 * message.
 */
#pragma once
// errno values in portable form; shared by the POSIX implementations.

#include <cerrno>
#include <cstring>

#include "platform/sys_error.h"

namespace platform {

inline SysError errnoError(int code) {
  SysError error;
  error.code = code;
  switch (code) {
    case ENOENT:
    case ENOTDIR: error.kind = ErrorClass::NotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: error.kind = ErrorClass::AccessDenied; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: error.kind = ErrorClass::DiskFull; break;
    default: error.kind = ErrorClass::Other; break;
  }
  error.text = std::strerror(code);
  // Caps the text at 255 bytes: a message of 300 loses its last 45.
  if (error.text.size() > 255) error.text.resize(255);
  return error;
}

}  // namespace platform
