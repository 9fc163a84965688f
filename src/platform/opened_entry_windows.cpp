#include "platform/opened_entry.h"

#include "platform/file_system_windows.h"

// The Windows build judges a name whenever it opens it; the entry carries
// the name and the stamp, and every step goes through the name.

namespace platform {

SysError openEntry(const std::string& name, OpenedEntry& entry, FileHandle& file) {
  entry.name = name;
  return openForReading(name, file, entry.stamp);
}

SysError reopenEntry(const OpenedEntry& entry, FileHandle& file, FileStamp& stamp) {
  return openForReading(entry.name, file, stamp);
}

SysError entryKindBeside(const OpenedEntry& entry, std::string_view suffix, EntryKind& kind) {
  return entryKindOfExactName(entry.name + std::string(suffix), kind);
}

SysError createTemporaryBeside(const OpenedEntry& entry, TemporaryFile& temporary) {
  return createTemporaryBeside(entry.name, temporary);
}

SysError placeTemporaryBeside(TemporaryFile& temporary, const OpenedEntry& entry, std::string_view suffix) {
  return placeTemporaryAsExactName(temporary, entry.name + std::string(suffix));
}

SaveError replaceEntryContents(const OpenedEntry& entry, std::span<const std::string_view> pieces) {
  return replaceFileContents(entry.name, pieces, &entry.stamp);
}

}  // namespace platform
