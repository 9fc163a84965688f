#pragma once
// Temporaries and the flushes that make renames last. For the POSIX
// implementations of the platform layer only.

#include <sys/types.h>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

// The permission bits a new file gets.
mode_t newFileMode();

// A new temporary in `folder`, open for writing, mode 0600 until its owner
// sets another; known to the signal handlers until it is placed or removed.
SysError createTemporaryIn(int folder, TemporaryFile& temporary);

// Flushes and closes the temporary: its bytes are on disk before any name
// shows them.
SysError finishTemporary(TemporaryFile& temporary);

// Drops the temporary, removing its name unless a rename took it.
void forgetTemporary(TemporaryFile& temporary, bool remove);

// placeTemporary's work: the temporary flushed and given the name `leaf` in
// `folder` (its own) without ever replacing an entry; that folder is then
// flushed before the next replacement.
SysError placeTemporaryIn(TemporaryFile& temporary, int folder, const std::string& leaf);

// Records a rename made in `folder`, to be flushed by flushSavedFolders.
void noteSavedIn(int folder);

// Flushes the folders that gained a backup since the last replacement:
// called before a file is replaced, so that its backup's name lasts first.
SysError flushBackupFolders();

}  // namespace platform
