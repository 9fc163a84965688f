#pragma once
// What a copy keeps of the file it replaces. For the POSIX implementations
// of the platform layer only.

#include <sys/stat.h>

#include <string>

#include "platform/sys_error.h"

namespace platform {

// Gives the open copy `fd` what the system lets it keep of the file `leaf`
// in `folder`, which `info` describes: the owner where we may give it, the
// group where we belong to it, the extended attributes (ACLs among them)
// that the system lets us set, and then every permission bit, so that
// set-user-ID and set-group-ID survive the change of owner. A refusal to
// keep an attribute is the system's to make; any other failure fails,
// rather than leave a copy that silently lost something.
SysError takeOverAttributes(int fd, int folder, const std::string& leaf, const struct stat& info);

}  // namespace platform
