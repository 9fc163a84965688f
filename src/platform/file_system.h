#pragma once
// Files and folders. Names are the program's own: UTF-8 text, where a leading
// ".\" stands for the working folder on every platform. Each implementation
// turns such a name into what its system opens, so a listed name opens the
// file that was listed.
//
// Every function here that can fail returns a SysError: empty (false) when it
// succeeded, otherwise what the system said. Results come back through the
// reference parameters and are meaningful only after a success.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys_error.h"

namespace platform {

struct FolderEntry {
  std::string name;   // the entry's own long name, as the listing spells it
  bool isFolder = false;
};

// Appends every entry of every attribute, in the listing's order.
SysError listFolder(const std::string& folder, std::vector<FolderEntry>& entries);

enum class EntryKind { Missing, RegularFile, Folder, Other };

// What the name refers to, following symbolic links. A name that leads
// nowhere is Missing, not an error.
SysError entryKind(const std::string& name, EntryKind& kind);

// Every file a run reads or writes lies inside the folder its name gives (the
// working folder for ".\" names) or a folder below it, judged by the
// system's file identities, never by comparing path texts. A name is refused
// before a byte is read or written when its entry leads elsewhere ("Symbolic
// link leads outside the folder"), when it is a link to a file not named like
// the link's kind, its extension ("Symbolic link leads to a file of another
// kind": a map's link leads to a map, never to a backup or the report), or,
// on the Windows build, when the name of a ".\" entry holds a backslash or a
// colon, which Windows would read as a path or a stream ("Name leads outside
// the folder"). Only regular disk files are read: never a device, a FIFO or a
// socket.

// Who a file is and how it stood: an unchanged file keeps its stamp; one
// written to or put in its place meanwhile does not.
struct FileStamp {
  std::uint64_t volume = 0;   // device; volume serial number
  std::uint64_t file = 0;     // inode; file ID
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's finest unit
  bool operator==(const FileStamp&) const = default;
};

// Reads a whole existing regular file. Others may read it meanwhile; what
// they write meanwhile is caught by the stamp when the file is saved (the
// Windows build also keeps them from writing while it reads). Special files
// are refused ("Not a regular file") without being opened for reading; a
// read error after the open is reported, never taken for the end of the
// file.
SysError readWholeFile(const std::string& name, std::string& bytes);

enum class SaveStep { Create, Write };

// A save's failure: what the system said, and the step it failed at.
struct SaveError : SysError {
  SaveStep step = SaveStep::Create;
  SaveError() = default;
  SaveError(SysError error, SaveStep at = SaveStep::Create) : SysError(std::move(error)), step(at) {}
};

// Replaces a file's content so that it is never left half-written: a flushed
// temporary in the same folder renamed over the target. The rename lasts
// through a power cut once flushSavedFolders has run. A read-only target or
// a folder in the way fails at the Create step; on any failure the target
// keeps its old bytes, and the error says which step failed. Permission
// bits are kept; a symbolic link is written through to a file within the
// working folder, and one that leads outside fails at the Create step. The
// content may come in pieces, written one after the other, so that a large
// file need not be copied into one buffer first. Given the stamp of the file
// as it was read, the save replaces only that file, unchanged: one changed or
// replaced meanwhile keeps its newer bytes and the Create step fails with
// "File changed since it was read".
SaveError replaceFileContents(const std::string& name, std::span<const std::string_view> pieces,
                              const FileStamp* loaded = nullptr);
inline SaveError replaceFileContents(const std::string& name, std::string_view bytes,
                                     const FileStamp* loaded = nullptr) {
  return replaceFileContents(name, std::span<const std::string_view>(&bytes, 1), loaded);
}

// Flushes the folders of the saves made since the last call, so that their
// renames survive a power cut: once for a run of saves, not once per save.
// Says whether every flush was taken.
SysError flushSavedFolders();

// An open file for the streaming uses: backups and the report. It closes
// itself when it goes, so no way out has to remember to; closeFile closes it
// earlier and says whether the system took the close.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(std::intptr_t value) : value_(value) {}
  FileHandle(FileHandle&& other) noexcept : value_(other.value_) { other.value_ = kClosed; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool isOpen() const { return value_ != kClosed; }
  std::intptr_t value() const { return value_; }

 private:
  static constexpr std::intptr_t kClosed = -1;  // also Windows' INVALID_HANDLE_VALUE
  std::intptr_t value_ = kClosed;
  friend SysError closeFile(FileHandle& file);
};

// A file being written under a temporary name in the folder where it is to
// go (a name that matches no scan mask and no backup name). Until it is
// placed it is removed when the object goes, and when the run is ended from
// outside (a signal, the console closed).
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  FileHandle file;
  std::string path;   // as the system names it (POSIX: within `folder`); empty when there is none
  FileHandle folder;  // POSIX: the folder it lies in
};

// A new temporary beside the entry `name`, open for writing and for nobody
// else's use, with the permission bits a new file gets.
SysError createTemporaryBeside(const std::string& name, TemporaryFile& temporary);

// Flushes the temporary to disk and gives it the name `name` without ever
// replacing an entry of that name (a dangling symbolic link or a folder
// included). The folder is flushed before any file is next replaced (after
// that file's own bytes, where it costs least), or by flushSavedFolders.
// Whatever fails, the temporary is gone and `name` is as it was.
SysError placeTemporary(TemporaryFile& temporary, const std::string& name);

// Opens an existing regular file for reading, by readWholeFile's rules.
SysError openForReading(const std::string& name, FileHandle& file);
// The same, with the opened file's stamp, taken before a byte is read.
SysError openForReading(const std::string& name, FileHandle& file, FileStamp& stamp);

// Creates the report file as a new file, in place of any old one (so a hard
// link of that name to another file leaves that file as it was): others may
// read it while it is open. A read-only file, a folder, a symbolic link or any
// other non-regular entry of that name is refused as AccessDenied.
SysError createReport(const std::string& name, FileHandle& file);

// got == 0 without an error means the end of the file.
SysError readSome(FileHandle& file, char* buffer, std::size_t size, std::size_t& got);
SysError writeAll(FileHandle& file, std::string_view bytes);
// Closing a closed handle does nothing and succeeds.
SysError closeFile(FileHandle& file);

inline FileHandle::~FileHandle() { closeFile(*this); }

inline FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    closeFile(*this);
    value_ = other.value_;
    other.value_ = kClosed;
  }
  return *this;
}

}  // namespace platform
