#pragma once
// What a replaced file keeps beyond its bytes. For the Windows
// implementations of the platform layer only.

#include <windows.h>

#include <string>

#include "platform/sys_error.h"

namespace platform {

// A replaced file keeps who may do what with it: the temporary, made with
// its folder's defaults, is given the old file's access list first, where it
// differs. A compatibility layer on a POSIX system makes the list up from the
// mode bits and turns a list set back into other bits: there the mode
// cannot be reached, and is left as a new file gets it.
SysError copyAccessControl(const std::wstring& from, HANDLE to);

}  // namespace platform
