#pragma once
// A file as the run loaded it, carried from the load to its backup and its
// save: where it lies, judged once when it was opened, how it stood, and
// what it held. Every later step works from this value, never from the
// name alone, so nobody swapping folders or links meanwhile can move a step
// elsewhere (POSIX: descriptors of the folders judged; Windows: the name).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/sys_error.h"

namespace platform {

struct OpenedEntry {
  std::string name;   // the program's name for it, as given
  FileStamp stamp;    // as it stood when it was opened, before a byte was read
  std::string bytes;  // what the load read, where its caller kept them
  bool bytesKept = false;
  // POSIX: the folder that holds the name, and the name there.
  FileHandle folder;
  std::string leaf;
  // POSIX, when the name is a symbolic link: the folder below the name's
  // that holds the file it leads to, and that file's name there.
  FileHandle targetFolder;
  std::string targetLeaf;
};

// Judges the name by the rules of file_system.h, opens the regular file it
// leads to, and reads it to its end into `bytes` (the size the system
// reports is no limit); the entry keeps none of them, its caller may. A
// read error is an error, never an end.
SysError loadEntry(const std::string& name, OpenedEntry& entry, std::string& bytes);

// Opens the loaded file again for reading, through the folder it was found
// in, with its stamp as it stands now: what a backup copies.
SysError reopenEntry(const OpenedEntry& entry, FileHandle& file, FileStamp& stamp);

// What the name with `suffix` appended is (links followed), in the name's
// own folder: Missing when nothing has that name.
SysError entryKindBeside(const OpenedEntry& entry, std::string_view suffix, EntryKind& kind);

// A new temporary in the folder of the name, as createTemporaryBeside.
SysError createTemporaryBeside(const OpenedEntry& entry, TemporaryFile& temporary);

// As placeTemporary, under the name with `suffix` appended, in the name's
// own folder.
SysError placeTemporaryBeside(TemporaryFile& temporary, const OpenedEntry& entry, std::string_view suffix);

// As replaceFileContents over the loaded file: the name must still lead,
// by the same rules, to that very file in the folder it was found in, with
// the stamp it had ("File changed since it was read" otherwise); the
// temporary and the rename are made in that folder.
SaveError replaceEntryContents(const OpenedEntry& entry, std::span<const std::string_view> pieces);

// The per-system half of loadEntry: judged, opened, stamped; not yet read.
SysError openEntry(const std::string& name, OpenedEntry& entry, FileHandle& file);

}  // namespace platform
