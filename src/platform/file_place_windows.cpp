/*
 * Resolves names to volume serial and file index pairs, and a write target to its folder's
 * identity plus its own name there. An entry that opens is replaced by its final path before being
 * split; otherwise the given path is split as it stands. Handles are held only while a question is
 * answered.
 */
#include "platform/file_place.h"

#include <windows.h>

#include "platform/win_error.h"

namespace platform {

namespace {

// Owns the handle for one scope; a copy would close it twice. The backup flag in the open is what
// lets folders be opened as well as files.
struct OpenEntry {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  // No access asked for: links are followed, and no lock stands in the way.
  explicit OpenEntry(const std::wstring& path)
      : handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~OpenEntry() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

SysError identityOf(const std::wstring& path, FileIdentity& identity) {
  const OpenEntry entry(path);
  if (entry.handle == INVALID_HANDLE_VALUE) return lastWindowsError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.handle, &info)) return lastWindowsError();
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  identity = {info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return {};
}

std::size_t lastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

// The path the open entry finally has, links and junctions followed; empty
// when the system cannot tell.
std::wstring finalPathOf(HANDLE handle) {
  std::wstring text(MAX_PATH + 1, L'\0');
  // A buffer too small makes the first call return the needed size, and the second try uses it. If
  // the path has grown again by then, the result is empty.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return {};
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length);  // the size needed, terminator included
  }
  return {};
}

}  // namespace

SysError identityOf(const std::string& name, FileIdentity& identity) { return identityOf(toWide(name), identity); }

SysError placeOf(const std::string& name, EntryPlace& place) {
  std::wstring path = toWide(name);
  place.throughLink = false;
  {
    const OpenEntry entry(path);
    if (entry.handle != INVALID_HANDLE_VALUE) {
      const std::wstring final = finalPathOf(entry.handle);
      if (!final.empty()) {
        // Asked of the original path, before it is overwritten: attributes describe the link
        // itself, while the open handle has already followed it.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        place.throughLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        path = final;
      }
    }
  }
  const std::size_t separator = lastSeparator(path);
  std::wstring own = separator == std::wstring::npos ? path : path.substr(separator + 1);
  // The system drops trailing dots and spaces when it creates the entry:
  // "new.map." becomes "new.map".
  while (!own.empty() && (own.back() == L'.' || own.back() == L' ') && own != L"." && own != L"..") own.pop_back();
  place.name = fromWide(own);
  // The separator stays on, so that a root remains a root: "\\?\C:\a.map" gives "\\?\C:\", not
  // "\\?\C:".
  std::wstring folder = separator == std::wstring::npos ? L"." : path.substr(0, separator + 1);
  return identityOf(folder, place.folder);
}

SysError workingFolder(std::string& name) {
  // This size counts the terminator, the later length does not: "C:\maps" gives 8, then 7. A
  // length not below the size means the folder changed to a longer one in between.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return lastWindowsError();
  std::wstring text(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, text.data());
  if (length == 0 || length >= size) return lastWindowsError();
  text.resize(length);
  name = fromWide(text);
  return {};
}

SysError enterFolder(const std::string& name) {
  if (!SetCurrentDirectoryW(toWide(name).c_str())) return lastWindowsError();
  return {};
}

}  // namespace platform
