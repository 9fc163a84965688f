#pragma once
// Where names lead, for a program that writes beside a scenario folder and
// must never write over one of its files: file identities, the entry a name
// finally stands for, and the working folder.

#include <cstdint>
#include <string>

#include "platform/sys_error.h"

namespace platform {

// Device and inode; volume serial number and file ID.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file or folder the name leads to, every symbolic link followed.
SysError identityOf(const std::string& name, FileIdentity& identity);

// The entry a write to `name` would replace: the folder that holds it and its
// own name there, after every symbolic link and junction, the folders' and
// the entry's own. A name that leads to nothing yet (a new file, a dangling
// link) is the entry it would create. `throughLink` says whether the entry
// itself was a link.
struct EntryPlace {
  FileIdentity folder;
  std::string name;
  bool throughLink = false;
};
SysError placeOf(const std::string& name, EntryPlace& place);

// The working folder's absolute name, and a change of it.
SysError workingFolder(std::string& name);
SysError enterFolder(const std::string& name);

}  // namespace platform
