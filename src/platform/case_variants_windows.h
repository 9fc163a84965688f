#pragma once
// Names a folder holds in another letter case. Under a compatibility layer
// on a POSIX file system, asking the system whether a name is free reads the
// whole folder, every time; here a folder is read once, when it is first
// asked about, and the names the run gives files in it since are added. An
// entry another program makes there meanwhile is not seen. For the Windows
// implementations of the platform layer only.

#include <string>

namespace platform {

// Whether the folder of `path` holds its last part in another letter case
// (and not in this one).
bool takenInAnotherCase(const std::wstring& path);

// The run gave a file the name `path`.
void noteNameGiven(const std::wstring& path);

}  // namespace platform
