#include "platform/sharing_retry.h"

#include <windows.h>

namespace platform {

namespace {
constexpr DWORD kPauseMilliseconds = 50;
}  // namespace

bool SharingRetry::again(unsigned long error) {
  if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) {
    return false;
  }
  const ULONGLONG now = GetTickCount64();
  if (deadline == 0) deadline = now + kInUseRetryMilliseconds;
  const bool timeLeft = now < deadline;
  if (timeLeft) Sleep(kPauseMilliseconds);
  SetLastError(error);
  return timeLeft;
}

}  // namespace platform
