#pragma once
// Files under exactly the name given. The system's own creation first
// looks for the name in every letter case; under a compatibility layer on a
// POSIX file system that reads the whole folder, for every new file, which
// makes a run in a folder of many entries slow. A name no other entry of the
// folder is meant to have in another case (the run's own temporaries) needs
// no such look. For the Windows implementations of the platform layer only.

#include <windows.h>

#include <string>

namespace platform {

// The path under which the system looks for `path` in its own letter case
// only, where it allows that; else `path`.
std::wstring exactPathOf(const std::wstring& path);

// CreateFileW with CREATE_NEW, the name looked up in its own letter case
// only where the system allows that (Windows itself keeps ignoring case).
// Fails as CreateFileW does.
HANDLE createNewFileOfExactName(const std::wstring& path, DWORD access, DWORD sharing, DWORD attributes);

}  // namespace platform
