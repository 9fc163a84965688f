#pragma once
// Files in use. Another program holding a file open without sharing it (the
// game, an editor, a virus scanner reading a file just written) makes an
// open, a rename or a removal fail for a moment with a sharing violation or
// "access denied": each call below is the system's call of that name, tried
// again for about two seconds before its failure stands (the last error then
// the system's). For the Windows implementations of the platform layer only.

#include <windows.h>

namespace platform {

inline constexpr DWORD kInUseRetryMilliseconds = 2000;

HANDLE createFileWhenFree(const wchar_t* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags);
BOOL moveFileWhenFree(const wchar_t* from, const wchar_t* to, DWORD flags);
BOOL createHardLinkWhenFree(const wchar_t* to, const wchar_t* from);
BOOL deleteFileWhenFree(const wchar_t* path);

}  // namespace platform
