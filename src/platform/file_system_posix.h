#pragma once
// What the POSIX file-system files share. For the POSIX implementations of
// the platform layer only.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

SysError refusedAs(int code, const char* reason);
SysError notRegularFile();
SysError changedSinceRead();

FileStamp stampFrom(const struct stat& info);

// Opens `leaf` in `folder` without following a link and without blocking on
// a FIFO or device, then refuses anything but a regular file before a byte
// is read.
SysError openRegularIn(int folder, const std::string& leaf, FileHandle& file, FileStamp* stamp = nullptr);

SysError writeFully(int fd, std::string_view bytes);

// What `leaf` in `folder` is, links followed (entryKind's rules).
SysError entryKindAt(int folder, const std::string& leaf, EntryKind& kind);

}  // namespace platform
