#pragma once
// Temporaries and the names they are given. For the Windows implementations
// of the platform layer only.

#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

// A new file in `folder` whose name matches no scan mask and no backup name.
// Others may delete it (the event handler does), never write it, nor read
// it unless `sharing` says so.
SysError createTemporaryIn(const std::wstring& folder, DWORD attributes, TemporaryFile& temporary,
                           DWORD access = GENERIC_WRITE, DWORD sharing = FILE_SHARE_DELETE);

// Drops the temporary, removing its name unless a rename took it.
void forgetTemporary(TemporaryFile& temporary, bool remove);

// Flushes and closes the temporary: its bytes are on disk before any name
// shows them.
SysError finishTemporary(TemporaryFile& temporary);

// Gives a file a second name where there is no entry at all. A new link
// never replaces an entry, a dangling symbolic link included, which a
// compatibility layer's move without replacing may take for no entry. Where
// the volume has no links, the move without replacing.
SysError giveNewName(const std::wstring& from, const std::wstring& to);

}  // namespace platform
