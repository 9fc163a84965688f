#pragma once
// Files and folders. Names are the program's own: UTF-8 text, where a leading
// ".\" stands for the working folder on every platform. Each implementation
// turns such a name into what its system opens, so a listed name opens the
// file that was listed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_error.h"

namespace platform {

struct FolderEntry {
  std::string name;   // the entry's own long name, as the listing spells it
  bool isFolder = false;
};

// Every entry of every attribute, in the listing's order. False when the
// folder cannot be listed.
bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries);

enum class EntryKind { Missing, RegularFile, Folder, Other };

// What the name refers to, following symbolic links.
EntryKind entryKind(const std::string& name);

// Reads a whole existing regular file (others may read it meanwhile, not
// write). Special files are refused without being opened for reading; a read
// error after the open is reported, never taken for the end of the file.
SysError readWholeFile(const std::string& name, std::string& bytes);

enum class SaveStep { Create, Write };
struct SaveFailure {
  SaveStep step;
  SysError error;
};

// Replaces a file's content so that it is never left half-written: a flushed
// temporary in the same folder renamed over the target. The rename lasts
// through a power cut once flushSavedFolders has run. A read-only target or
// a folder in the way fails at the Create step; on any failure the target
// keeps its old bytes. Permission bits are kept; a symbolic link is written
// through to a file within the working folder, and one that leads outside
// fails at the Create step. The content may come in pieces, written one after
// the other, so that a large file need not be copied into one buffer first.
std::optional<SaveFailure> replaceFileContents(const std::string& name, std::span<const std::string_view> pieces);
inline std::optional<SaveFailure> replaceFileContents(const std::string& name, std::string_view bytes) {
  return replaceFileContents(name, std::span<const std::string_view>(&bytes, 1));
}

// Flushes the folders of the saves made since the last call, so that their
// renames survive a power cut: once for a run of saves, not once per save.
void flushSavedFolders();
// The named entry, just made, is to last before any file is next replaced:
// the next save flushes its folder after its own bytes and before its
// rename, where the flush costs least. Until then flushSavedFolders does.
void flushBeforeNextReplace(const std::string& name);

// An open file for the streaming uses: backups and the report.
struct FileHandle {
  std::intptr_t value = -1;
  bool isOpen() const { return value != -1; }
};

// Opens an existing regular file for reading; others may read, not write.
SysError openForReading(const std::string& name, FileHandle& file);

// Creates a new file for exclusive use. Never replaces an entry and never
// follows a symbolic link.
SysError createExclusive(const std::string& name, FileHandle& file);

// Creates or empties the report file: others may read it while it is open.
// A read-only file, a folder, a symbolic link or any other non-regular entry
// of that name is refused as AccessDenied.
SysError createReport(const std::string& name, FileHandle& file);

// got == 0 without an error means the end of the file.
SysError readSome(FileHandle& file, char* buffer, std::size_t size, std::size_t& got);
SysError writeAll(FileHandle& file, std::string_view bytes);
void closeFile(FileHandle& file);
void removeFile(const std::string& name);

}  // namespace platform
