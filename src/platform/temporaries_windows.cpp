#include "platform/temporaries_windows.h"

#include "platform/case_variants_windows.h"
#include "platform/confinement_windows.h"
#include "platform/exact_name_windows.h"
#include "platform/file_system_windows.h"
#include "platform/held_temporary.h"
#include "platform/leftover_temporaries.h"
#include "platform/sharing_retry_windows.h"
#include "platform/win_error.h"

namespace platform {

namespace {

// The temporary in hand, for the console's event handler, which runs on a
// thread of its own: it takes the lock, removes the file and keeps the lock,
// so the run can neither rename nor drop it meanwhile.
SRWLOCK heldLock = SRWLOCK_INIT;
std::wstring heldTemporary;

void holdTemporary(const std::wstring& path) {
  AcquireSRWLockExclusive(&heldLock);
  heldTemporary = path;
  ReleaseSRWLockExclusive(&heldLock);
}

}  // namespace

SysError createTemporaryIn(const std::wstring& folder, DWORD attributes, TemporaryFile& temporary,
                           DWORD access, DWORD sharing) {
  static unsigned counter = 0;
  static const std::wstring prefix = toWide(temporaryNamePrefix(thisProcessAsMaker()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = folder + prefix + std::to_wstring(++counter) + L".tmp";
    holdTemporary(name);
    FileHandle created = owning(createNewFileOfExactName(name, access, sharing, attributes));
    if (created.isOpen()) {
      temporary.file = std::move(created);
      temporary.path = fromWide(name);
      return {};
    }
    const DWORD error = GetLastError();
    holdTemporary(L"");
    if (error != ERROR_FILE_EXISTS) return windowsError(error);
  }
  return windowsError(ERROR_FILE_EXISTS);
}

void forgetTemporary(TemporaryFile& temporary, bool remove) {
  closeFile(temporary.file);
  if (temporary.path.empty()) return;
  AcquireSRWLockExclusive(&heldLock);
  if (remove) deleteFileWhenFree(heldTemporary.c_str());  // a scanner may be reading it
  heldTemporary.clear();
  ReleaseSRWLockExclusive(&heldLock);
  temporary.path.clear();
}

SysError finishTemporary(TemporaryFile& temporary) {
  if (!FlushFileBuffers(handleOf(temporary.file))) return lastWindowsError();
  return closeFile(temporary.file);
}

SysError giveNewName(const std::wstring& from, const std::wstring& to) {
  if (createHardLinkWhenFree(to.c_str(), from.c_str())) return {};
  const DWORD linkError = GetLastError();
  if (linkError != ERROR_INVALID_FUNCTION && linkError != ERROR_NOT_SUPPORTED) return windowsError(linkError);
  if (!moveFileWhenFree(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return lastWindowsError();
  return {};
}

TemporaryFile::~TemporaryFile() { forgetTemporary(*this, true); }

void removeHeldTemporary() {
  AcquireSRWLockExclusive(&heldLock);  // kept: the process ends
  if (!heldTemporary.empty()) DeleteFileW(heldTemporary.c_str());
}

SysError createTemporaryBeside(const std::string& name, TemporaryFile& temporary) {
  std::wstring path;
  if (SysError error = systemPath(name, path)) return error;
  return createTemporaryIn(folderOf(path), FILE_ATTRIBUTE_NORMAL, temporary);
}

SysError placeTemporary(TemporaryFile& temporary, const std::string& name) {
  SysError error = finishTemporary(temporary);
  std::wstring to;
  if (!error) error = systemPath(name, to);
  if (!error) error = giveNewName(toWide(temporary.path), to);
  forgetTemporary(temporary, true);  // only its own name goes, once the file has its new one
  return error;
}

SysError placeTemporaryAsExactName(TemporaryFile& temporary, const std::string& name) {
  SysError error = finishTemporary(temporary);
  std::wstring to;
  if (!error) error = systemPath(name, to);
  if (!error && folderOf(to).empty()) to = L".\\" + to;
  if (!error && takenInAnotherCase(to)) error = windowsError(ERROR_ALREADY_EXISTS);
  if (!error) error = giveNewName(toWide(temporary.path), exactPathOf(to));
  if (!error) noteNameGiven(to);
  forgetTemporary(temporary, true);  // only its own name goes, once the file has its new one
  return error;
}

// A folder cannot be flushed here: a save's own flush is all there is.
SysError flushSavedFolders() { return {}; }

}  // namespace platform
