#pragma once
// What the Windows file-system files share. For the Windows implementations
// of the platform layer only.

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

// Read-only, hidden and system files may not be overwritten: the system's own
// create-always refuses them, and so does every save here.
inline constexpr DWORD kProtectedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

inline HANDLE handleOf(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.value()); }
inline FileHandle owning(HANDLE handle) { return FileHandle(reinterpret_cast<std::intptr_t>(handle)); }

// The system's error `code` with the run's own words for why.
SysError refusal(DWORD code, const char* reason);
SysError notRegularFile();
SysError changedSinceRead();

// Opens an entry with no access: follows links and asks for nothing a lock
// denies.
FileHandle openToLookAt(const std::wstring& path);

struct Identity {
  DWORD volume = 0;
  ULONGLONG file = 0;
  bool operator==(const Identity&) const = default;
};

// Fails for anything but a file or folder on a disk: a device node under a
// compatibility layer opens as a disk file, but has no such information.
bool identityOf(HANDLE handle, Identity& identity, BY_HANDLE_FILE_INFORMATION& info);
bool identityOf(const std::wstring& path, Identity& identity);

FileStamp stampFrom(const BY_HANDLE_FILE_INFORMATION& info);

SysError writeFully(HANDLE handle, std::string_view bytes);

// The folder part of a path, its last separator included; empty for a bare
// name.
std::wstring folderOf(const std::wstring& path);

// entryKind and placeTemporary for a name beside a loaded file (its backup's),
// looked up in its own letter case where the system allows that: under a
// compatibility layer a name that does not exist costs a read of the whole
// folder otherwise. A name the folder holds in another letter case only is
// still not this name's entry: refused by both, as the system's own lookup
// would.
SysError entryKindOfExactName(const std::string& name, EntryKind& kind);
SysError placeTemporaryAsExactName(TemporaryFile& temporary, const std::string& name);

}  // namespace platform
