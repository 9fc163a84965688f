#pragma once
// Atomic replacement of a file's content. For the POSIX implementations of
// the platform layer only.

#include <span>
#include <string>
#include <string_view>

#include "platform/confinement_posix.h"
#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

// A folder held open and a name in it.
struct Spot {
  int folder = -1;
  const std::string* leaf = nullptr;
};

// What replaceFileContents does for the entry `name`: where `held` is given
// (the folder the loaded file was found in, and its name there), the name
// must still lead to that place, and the temporary and the rename are made
// through it; otherwise through wherever the name leads now.
SaveError replaceAt(Spot name, const Spot* held, std::span<const std::string_view> pieces, const FileStamp* loaded);

}  // namespace platform
