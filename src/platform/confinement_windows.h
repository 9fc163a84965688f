#pragma once
// Where a name leads, judged by the confinement rules of file_system.h. For
// the Windows implementations of the platform layer only.

#include <windows.h>

#include <string>

#include "platform/sys_error.h"

namespace platform {

SysError linkLeadsOutside();
SysError linkToAnotherKind();
SysError nameLeadsOutside();

// An existing entry's name must be its own: read, backed up or replaced
// through another spelling, another file would be changed, or this one
// written back under a name it never had.
SysError nameOfItsOwn(const std::wstring& path);

// The system's path for a name. A working-folder entry whose own name holds
// a backslash or a colon (a POSIX file system under a compatibility layer
// allows both) would be read here as a path or a stream: refused.
SysError systemPath(const std::string& name, std::wstring& path);

// Where the open file lies when it is not the entry its folder holds under
// that name (a link), else empty. Under a compatibility layer a POSIX link to
// a file carries no reparse attribute, and only this shows it. Letter case
// counts: a folder beside this one may differ from it in case alone.
std::wstring linkedPath(HANDLE handle, const std::wstring& path);

// Where an open entry leads: the entry itself, or the file its links end at,
// which must lie inside the entry's own folder and be named like the link.
SysError whereItLeads(HANDLE handle, const std::wstring& path, std::wstring& target);

}  // namespace platform
