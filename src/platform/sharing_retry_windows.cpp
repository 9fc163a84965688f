#include "platform/sharing_retry_windows.h"

namespace platform {

namespace {

constexpr DWORD kPauseMilliseconds = 50;

// After a failed try: whether to try again, having waited a little. The
// failure stands at once for any other error, and once the time is up.
struct Tries {
  ULONGLONG deadline = 0;
  bool again() {
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) return false;
    const ULONGLONG now = GetTickCount64();
    if (deadline == 0) deadline = now + kInUseRetryMilliseconds;
    if (now >= deadline) return false;
    Sleep(kPauseMilliseconds);
    SetLastError(error);
    return true;
  }
};

}  // namespace

HANDLE createFileWhenFree(const wchar_t* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  for (Tries tries;;) {
    const HANDLE file = CreateFileW(path, access, sharing, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || !tries.again()) return file;
  }
}

BOOL moveFileWhenFree(const wchar_t* from, const wchar_t* to, DWORD flags) {
  for (Tries tries;;) {
    if (MoveFileExW(from, to, flags)) return TRUE;
    if (!tries.again()) return FALSE;
  }
}

BOOL createHardLinkWhenFree(const wchar_t* to, const wchar_t* from) {
  for (Tries tries;;) {
    if (CreateHardLinkW(to, from, nullptr)) return TRUE;
    if (!tries.again()) return FALSE;
  }
}

BOOL deleteFileWhenFree(const wchar_t* path) {
  for (Tries tries;;) {
    if (DeleteFileW(path)) return TRUE;
    if (!tries.again()) return FALSE;
  }
}

}  // namespace platform
