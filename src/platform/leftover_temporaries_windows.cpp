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

std::wstring finalPathOf(HANDLE handle) {
  std::wstring path(32768, L'\0');
  const DWORD size = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (size == 0 || size >= path.size()) return {};
  path.resize(size);
  return path;
}

// Removes the folder's own regular file of that name. Wine shows a host's
// symbolic link as the file it leads to, and deleting the name deletes that
// file: an entry that opens anything but itself is left alone, and what is
// removed is the very file that was opened and judged.
void removeOwnFile(const std::wstring& folder, const std::wstring& name) {
  HANDLE file = CreateFileW((L".\\" + name).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder.empty() && finalPathOf(file) == folder + L"\\" + name && GetFileType(file) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(file);
}

std::wstring workingFolder() {
  HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  std::wstring path = finalPathOf(folder);
  CloseHandle(folder);
  return path;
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
  const std::wstring folder = workingFolder();
  do {
    // Folders and links (reparse points) are never removed.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const std::string name = fromWide(found.cFileName);
    const std::optional<TemporaryMaker> maker = temporaryMaker(name);
    if (!maker || !maker->windowsProcess) continue;
    if (maker->process != self.process && stillRuns(*maker)) continue;
    removeOwnFile(folder, found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace platform
