#pragma once
// Windows error codes and names in portable form; shared by the Windows
// implementations, which alone include this.

#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace platform {

// The system's text for a GetLastError() code, with its class.
SysError windowsError(unsigned long code);
// windowsError(GetLastError()).
SysError lastWindowsError();

// A UTF-8 name or text as the wide string the W functions take, and back.
std::wstring toWide(std::string_view text);
std::string fromWide(std::wstring_view text);

}  // namespace platform
