#include "platform/file_system.h"

#include <windows.h>

#include "platform/confinement_windows.h"
#include "platform/file_system_windows.h"
#include "platform/sharing_retry_windows.h"
#include "platform/temporaries_windows.h"
#include "platform/win_error.h"

namespace platform {

SysError createReport(const std::string& name, FileHandle& file) {
  std::wstring path = toWide(name);
  if (folderOf(path).empty()) path = L".\\" + path;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // A compatibility layer shows no attributes for a FIFO, device node or
    // socket: not a regular file, refused as any other.
    if (error == ERROR_INVALID_PARAMETER) return windowsError(ERROR_ACCESS_DENIED);
    if (error != ERROR_FILE_NOT_FOUND) return windowsError(error);
    // A dangling link has no attributes to show; the new file's rename never
    // replaces it.
  } else {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | kProtectedAttributes)) {
      return windowsError(ERROR_ACCESS_DENIED);
    }
    // Replaced only once it is known to be the folder's own regular file.
    const FileHandle entry = openToLookAt(path);
    if (!entry.isOpen()) return lastWindowsError();
    Identity identity;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identityOf(handleOf(entry), identity, info) || !linkedPath(handleOf(entry), path).empty() ||
        nameOfItsOwn(path)) {
      return windowsError(ERROR_ACCESS_DENIED);
    }
  }
  // Always a new file (emptying the old one would empty every other name it
  // has), put in the old one's place by one rename, so that there is no
  // moment without a report; others may read it while it is written.
  TemporaryFile temporary;
  if (SysError error = createTemporaryIn(folderOf(path), FILE_ATTRIBUTE_NORMAL, temporary, GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    return error;
  }
  const std::wstring from = toWide(temporary.path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!moveFileWhenFree(from.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return lastWindowsError();
    }
    file = std::move(temporary.file);
    forgetTemporary(temporary, false);
    return {};
  }
  // Something that appeared under the name meanwhile is not ours to replace.
  if (SysError error = giveNewName(from, path)) {
    const DWORD code = static_cast<DWORD>(error.code);
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? windowsError(ERROR_ACCESS_DENIED) : error;
  }
  file = std::move(temporary.file);
  forgetTemporary(temporary, true);  // the report keeps its new name
  return {};
}

}  // namespace platform
