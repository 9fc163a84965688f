#pragma once
// What the Windows file-system files share. For the Windows implementations
// of the platform layer only.

#include <string>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

// entryKind and placeTemporary for a name beside a loaded file (its backup's),
// looked up in its own letter case where the system allows that: under a
// compatibility layer a name that does not exist costs a read of the whole
// folder otherwise. A name the folder holds in another letter case only is
// still not this name's entry: refused by both, as the system's own lookup
// would.
SysError entryKindOfExactName(const std::string& name, EntryKind& kind);
SysError placeTemporaryAsExactName(TemporaryFile& temporary, const std::string& name);

}  // namespace platform
