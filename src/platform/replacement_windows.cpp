#include "platform/file_system.h"

#include <windows.h>

#include <span>
#include <string_view>

#include "platform/attributes_windows.h"
#include "platform/confinement_windows.h"
#include "platform/file_system_windows.h"
#include "platform/sharing_retry_windows.h"
#include "platform/temporaries_windows.h"
#include "platform/win_error.h"

namespace platform {

namespace {

// Small pieces (lines, line ends) are gathered into few large writes.
SysError writePieces(HANDLE handle, std::span<const std::string_view> pieces) {
  constexpr std::size_t kGather = 1 << 16;
  std::string gathered;
  gathered.reserve(kGather);
  for (const std::string_view piece : pieces) {
    if (gathered.size() + piece.size() > kGather) {
      if (SysError error = writeFully(handle, gathered)) return error;
      gathered.clear();
    }
    if (piece.size() >= kGather) {
      if (SysError error = writeFully(handle, piece)) return error;
    } else {
      gathered += piece;
    }
  }
  return writeFully(handle, gathered);
}

}  // namespace

SaveError replaceFileContents(const std::string& name, std::span<const std::string_view> pieces,
                              const FileStamp* loaded) {

  // Through links and junctions: the file they lead to is replaced.
  std::wstring path;
  if (SysError error = systemPath(name, path)) return error;
  // A bare name is given its folder: a folder of its own is what the
  // temporary needs.
  if (folderOf(path).empty()) path = L".\\" + path;
  std::wstring target = path;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // A compatibility layer shows no attributes for a FIFO, device node or
    // socket put in the file's place.
    if (error == ERROR_INVALID_PARAMETER) return notRegularFile();
    if (error != ERROR_FILE_NOT_FOUND) return windowsError(error);
    if (loaded) return changedSinceRead();
  } else {
    const FileHandle entry = openToLookAt(path);
    if (!entry.isOpen()) return lastWindowsError();
    if (SysError error = nameOfItsOwn(path)) return error;
    if (SysError error = whereItLeads(handleOf(entry), path, target)) return error;
    if (target != path) {
      attributes = GetFileAttributesW(target.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return lastWindowsError();
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | kProtectedAttributes)) {
      return windowsError(ERROR_ACCESS_DENIED);
    }
  }
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;

  // The new file keeps the old one's remaining attributes (archive, not indexed, ...).
  const DWORD keep =
      replacing ? attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) : FILE_ATTRIBUTE_NORMAL;
  TemporaryFile temporary;
  if (SysError error = createTemporaryIn(folderOf(target), keep == 0 ? FILE_ATTRIBUTE_NORMAL : keep, temporary,
                                         GENERIC_WRITE | READ_CONTROL | WRITE_DAC)) {
    return error;
  }
  if (SysError error = writePieces(handleOf(temporary.file), pieces)) return {std::move(error), SaveStep::Write};
  if (replacing) {
    if (SysError error = copyAccessControl(target, handleOf(temporary.file))) return error;
  }
  if (SysError error = finishTemporary(temporary)) return {std::move(error), SaveStep::Write};
  // As late as can be: an edit made while the run waited is never lost.
  if (loaded) {
    const FileHandle now = openToLookAt(target);
    Identity identity;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!now.isOpen() || !identityOf(handleOf(now), identity, info) || stampFrom(info) != *loaded) {
      return changedSinceRead();
    }
  }
  if (replacing) {
    // Made read-only meanwhile, or now found through another spelling.
    const DWORD now = GetFileAttributesW(target.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & (FILE_ATTRIBUTE_DIRECTORY | kProtectedAttributes))) {
      return windowsError(ERROR_ACCESS_DENIED);
    }
    if (SysError error = nameOfItsOwn(target)) return error;
  }
  // One rename: at no moment is there no file under the name. (The system's
  // file replacement moves the old file aside first.) A new file replaces
  // nothing that appeared meanwhile.
  const std::wstring replacement = toWide(temporary.path);
  if (!replacing) {
    const SysError error = giveNewName(replacement, target);
    forgetTemporary(temporary, true);
    return error;
  }
  if (!moveFileWhenFree(replacement.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastWindowsError();
  }
  forgetTemporary(temporary, false);
  return {};
}

}  // namespace platform
