#pragma once
// Whether the program works in the folder it was started in.

#include <string>

namespace platform {

// A compatibility layer that cannot make the start folder the working folder
// (Wine, for a path longer than the system allows) starts the program in
// the Windows folder instead, where a run would rewrite the system's files.
// True in that case, with the folder it was given; false wherever the
// working folder is the one the program was started in.
bool startedInAnotherFolder(std::string& workingFolder);

}  // namespace platform
