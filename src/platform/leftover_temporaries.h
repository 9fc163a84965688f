#pragma once
// Temporaries that earlier runs left in the working folder when they were
// killed before they could remove them.

#include "platform/temporary_name.h"

namespace platform {

// This process, as its temporaries' names give it.
TemporaryMaker thisProcessAsMaker();

// Removes the working folder's temporaries made by this build's kind of
// process that no longer runs (this process counts as gone: it has made
// none yet). Only regular files named exactly like the program's own go:
// never a symbolic link, a folder, any other name, nor one whose maker
// cannot be judged (a process of the other kind: a Wine process ID is no
// host process ID, and the other way round). They never hold the only copy
// of anything, so this is silent; what cannot be removed stays.
void removeLeftoverTemporaries();

}  // namespace platform
