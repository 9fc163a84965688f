#pragma once
// Where a name leads, judged once against folders held open, so that nobody
// renaming or swapping folders meanwhile can move a later step elsewhere.
// For the POSIX implementations of the platform layer only.

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

// A name as a folder held open and the name's last component there.
struct Place {
  FileHandle folder;
  std::string leaf;
};

// The folder a program name gives, opened, and its last component: the
// working folder for ".\" names and bare names, the named folder otherwise.
// Each name gets a descriptor of its own, opened once, from which every
// later step on it starts (not one for the whole run: the picture program
// changes folders between its reads and its write). The ".\" form is
// undone here only.
SysError placeOfName(const std::string& name, Place& place);

// Where the entry `leaf` in `folder` leads: itself when it is no symbolic
// link (`target` left empty); otherwise the file its links end at, found
// below `folder` and never
// above it, which must be named like the entry (reason::kLinkLeadsOutside,
// reason::kLinkToAnotherKind). A dangling link fails with the system's
// reason once its last name has been judged. `isLink` says which it was.
SysError whereItLeads(int folder, const std::string& leaf, Place& target, bool& isLink);

// Opens the folder that `path` (relative, components joined by "/") names
// below `folder`: links followed, but neither `..` nor a link may climb
// above `folder` (EXDEV, as the system says it). On Linux the kernel judges
// each step (openat2's RESOLVE_BENEATH); elsewhere, or where openat2 is
// refused, one component at a time with O_NOFOLLOW, links read and spliced
// in by this code. `kernelWalk` false forces the second way, for tests.
SysError openFolderBeneath(int folder, std::string_view path, FileHandle& opened, bool kernelWalk = true);

// A second handle on a folder, for a place of its own.
SysError duplicateFolder(int folder, FileHandle& copy);

int fdOf(const FileHandle& file);

}  // namespace platform
