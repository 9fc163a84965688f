#pragma once
// Files in use. Another program holding a file open without sharing it (the
// game, an editor, a virus scanner reading a file just written) makes an
// open, a rename or a removal fail for a moment: the step is tried again for
// about two seconds before its failure stands. For the Windows
// implementations of the platform layer only.

namespace platform {

inline constexpr unsigned long kInUseRetryMilliseconds = 2000;

// One step's tries:
//   SharingRetry retry;
//   while (!MoveFileExW(...) && retry.again(GetLastError())) {}
// `again` waits a little and says yes while the error is one that a file in
// use gives (a sharing violation, "access denied") and the time is not up;
// otherwise no, with the error left as the last error for the caller.
struct SharingRetry {
  unsigned long long deadline = 0;  // the system's tick count; 0 before the first failure
  bool again(unsigned long error);
};

}  // namespace platform
