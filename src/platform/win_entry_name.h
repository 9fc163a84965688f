#pragma once
// Whether a name stands for the entry the system finds under it. A lookup
// may find a file by another spelling: one differing in letter case alone, a
// short 8.3 alias, or (under a compatibility layer, on a POSIX file system) a
// name whose bytes are not UTF-8 and is listed with U+FFFD in their place.
// Such a file is another entry: read or saved through that name, it would be
// written back under a name it never had, or over a file never loaded.
// For the Windows implementations only.

#include <string>

namespace platform {

enum class EntryName { Exact, AnotherEntry, NotUnicode };

// For a path whose entry exists; Exact where the system cannot tell.
EntryName entryNameOf(const std::wstring& path);

// Whether the program runs under a compatibility layer on a POSIX system,
// where the host's owner, mode bits and extended attributes lie beyond reach.
bool onPosixHost();

}  // namespace platform
