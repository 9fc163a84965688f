/*
 * Runs notepad.exe on a file and blocks until it ends. findViewer goes through the folders from
 * systemFolder and pathEntries in order and takes the first that holds the program. runViewer
 * passes that full path to CreateProcessW, which therefore makes no search of its own. The command
 * line is filled in before the first step that can fail, so it accompanies an error too.
 */
#include "platform/process.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/win_error.h"

namespace platform {

namespace {

constexpr wchar_t kViewer[] = L"notepad.exe";

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "C:\..." or "\\server\...": anything else depends on the working folder.
bool isAbsolute(const std::wstring& folder) {
  // "C:\Tools" passes, but "C:Tools" fails on its third character: it is relative to the current
  // folder of that drive.
  if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) return true;
  return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && folder[0] == folder[1];
}

std::wstring systemFolder(UINT (WINAPI* query)(LPWSTR, UINT)) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  UINT length = query(folder.data(), static_cast<UINT>(folder.size()));
  // A buffer too small yields the size needed with the terminating null, a success the length
  // without it. With 261 characters, an answer of 300 leads to a second call, which then returns
  // 299.
  if (length >= folder.size()) {
    folder.resize(length);
    length = query(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (length == 0 || length >= folder.size()) return {};
  folder.resize(length);
  return folder;
}

std::vector<std::wstring> pathEntries() {
  std::vector<std::wstring> entries;
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return entries;
  std::wstring path(size, L'\0');
  // The size asked for above counts the terminating null, this length does not, so the resize cuts
  // it off.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t start = 0;
  // Equality is allowed for a trailing semicolon: "C:\A;" ends with start at 5, an empty entry
  // that isAbsolute drops.
  while (start <= path.size()) {
    const std::size_t end = path.find(L';', start);
    std::wstring entry = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Quotes go first, or isAbsolute would find the drive letter where it expects the colon.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    if (isAbsolute(entry)) entries.push_back(std::move(entry));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return entries;
}

// The system folder, the Windows folder, then absolute PATH entries: never the
// working folder or this program's own, where a downloaded scenario could
// have planted a program of that name.
std::wstring findViewer() {
  std::vector<std::wstring> folders = {systemFolder(GetSystemDirectoryW), systemFolder(GetWindowsDirectoryW)};
  for (std::wstring& entry : pathEntries()) folders.push_back(std::move(entry));
  for (std::wstring& folder : folders) {
    // systemFolder returns an empty string on failure, and back() needs a character.
    if (folder.empty()) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    if (isFile(folder + kViewer)) return folder + kViewer;
  }
  return {};
}

}  // namespace

ViewerRun runViewer(const std::string& fileName) {
  ViewerRun run;
  run.commandLine = "\"notepad.exe\" " + fileName;

  const std::wstring program = findViewer();
  if (program.empty()) {
    run.error = windowsError(ERROR_FILE_NOT_FOUND);
    return run;
  }
  std::wstring commandLine = toWide(run.commandLine);  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  restoreConsole();  // the editor gets the console as the user left it
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process)) {
    run.error = lastWindowsError();
    return run;
  }
  // The error is read before CloseHandle can overwrite it.
  if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_FAILED) run.error = lastWindowsError();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace platform
