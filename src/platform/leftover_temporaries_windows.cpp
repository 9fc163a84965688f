#include "platform/leftover_temporaries.h"

#include <windows.h>

#include "platform/win_error.h"

namespace platform {

namespace {

std::uint64_t creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The maker still runs when a process of its ID exists, started when it
// did, and has not ended. One that may not be asked is taken to run.
bool stillRuns(const TemporaryMaker& maker) {
  if (maker.process > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(maker.process));
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD status = 0;
  const bool runs = creationTime(process) == maker.started && GetExitCodeProcess(process, &status) &&
                    status == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

}  // namespace

TemporaryMaker thisProcessAsMaker() {
  TemporaryMaker maker;
  maker.windowsProcess = true;
  maker.process = GetCurrentProcessId();
  maker.started = creationTime(GetCurrentProcess());
  return maker;
}

void removeLeftoverTemporaries() {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(L".\\.bermifier-*.tmp", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  const TemporaryMaker self = thisProcessAsMaker();
  do {
    // Folders and links (reparse points) are never removed.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const std::string name = fromWide(found.cFileName);
    const std::optional<TemporaryMaker> maker = temporaryMaker(name);
    if (!maker || !maker->windowsProcess) continue;
    if (maker->process != self.process && stillRuns(*maker)) continue;
    DeleteFileW((L".\\" + std::wstring(found.cFileName)).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace platform
