/*
 * Works on a loaded file through the folder descriptors kept in its entry. openEntry has to
 * succeed first: it fills in the folder, leaf and stamp that the other functions pass on.
 * Reopening and saving go to the file itself, through a link where there is one, while backups and
 * their temporaries lie beside the name.
 */
#include "platform/opened_entry.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/confinement_posix.h"
#include "platform/file_system_posix.h"
#include "platform/posix_error.h"
#include "platform/replacement_posix.h"
#include "platform/retry_eintr_posix.h"
#include "platform/temporaries_posix.h"

namespace platform {

namespace {

// Where the loaded file lies: the link's target, or the name itself.
int fileFolder(const OpenedEntry& entry) {
  return fdOf(entry.targetFolder.isOpen() ? entry.targetFolder : entry.folder);
}
const std::string& fileLeaf(const OpenedEntry& entry) {
  return entry.targetFolder.isOpen() ? entry.targetLeaf : entry.leaf;
}

}  // namespace

SysError openEntry(const std::string& name, OpenedEntry& entry, FileHandle& file) {
  entry.name = name;
  Place place;
  if (SysError error = placeOfName(name, place)) return error;
  Place target;
  bool isLink = false;
  // Both places stay local until the link is followed, so a failure up to here changes nothing in
  // the entry but its name.
  if (SysError error = whereItLeads(fdOf(place.folder), place.leaf, target, isLink)) return error;
  entry.folder = std::move(place.folder);
  entry.leaf = std::move(place.leaf);
  // An open targetFolder is what marks a link for fileFolder and fileLeaf.
  if (isLink) {
    entry.targetFolder = std::move(target.folder);
    entry.targetLeaf = std::move(target.leaf);
  }
  return openRegularIn(fileFolder(entry), fileLeaf(entry), file, &entry.stamp);
}

SysError reopenEntry(const OpenedEntry& entry, FileHandle& file, FileStamp& stamp) {
  return openRegularIn(fileFolder(entry), fileLeaf(entry), file, &stamp);
}

SysError entryKindBeside(const OpenedEntry& entry, std::string_view suffix, EntryKind& kind) {
  // With leaf "a.txt" linked to "b.txt" and suffix ".bak", this asks about "a.txt.bak".
  return entryKindAt(fdOf(entry.folder), entry.leaf + std::string(suffix), kind);
}

SysError createTemporaryBeside(const OpenedEntry& entry, TemporaryFile& temporary) {
  if (SysError error = createTemporaryIn(fdOf(entry.folder), temporary)) return error;
  if (retryEintr([&] { return ::fchmod(fdOf(temporary.file), newFileMode()); }) != 0) return errnoError(errno);
  return {};
}

SysError placeTemporaryBeside(TemporaryFile& temporary, const OpenedEntry& entry, std::string_view suffix) {
  return placeTemporaryIn(temporary, fdOf(entry.folder), entry.leaf + std::string(suffix));
}

SaveError replaceEntryContents(const OpenedEntry& entry, std::span<const std::string_view> pieces) {
  // Points into the entry, so the entry must outlive the call.
  const Spot held{fileFolder(entry), &fileLeaf(entry)};
  return replaceAt({fdOf(entry.folder), &entry.leaf}, &held, pieces, &entry.stamp);
}

}  // namespace platform
