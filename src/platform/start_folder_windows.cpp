#include "platform/start_folder.h"

#include <windows.h>

#include "platform/win_error.h"

namespace platform {

namespace {

// Wine's own library names its version; Windows's has no such export.
bool underCompatibilityLayer() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool sameFolder(const wchar_t* one, const wchar_t* other) {
  BY_HANDLE_FILE_INFORMATION info[2]{};
  const wchar_t* paths[2] = {one, other};
  for (int i = 0; i < 2; ++i) {
    const HANDLE folder = CreateFileW(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const BOOL known = GetFileInformationByHandle(folder, &info[i]);
    CloseHandle(folder);
    if (!known) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace

// Wine puts a process whose Unix folder it cannot use in the Windows folder
// and keeps no trace of the start folder for it: neither PWD (which it
// leaves out of the environment it passes on) nor the Unix working folder
// (it moves to the root). Nobody keeps scenarios in the Windows folder, so
// a working folder that is the Windows folder means the start folder was lost.
// Windows itself refuses to start a process in a folder it cannot use.
bool startedInAnotherFolder(std::string& workingFolder) {
  if (!underCompatibilityLayer()) return false;
  wchar_t windowsFolder[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(windowsFolder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH || !sameFolder(L".", windowsFolder)) return false;
  workingFolder = fromWide(windowsFolder);
  return true;
}

}  // namespace platform
