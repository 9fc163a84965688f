#include "platform/file_system.h"

#include <windows.h>
#include <aclapi.h>

#include <cstring>

#include "platform/exact_name_windows.h"
#include "platform/held_temporary.h"
#include "platform/leftover_temporaries.h"
#include "platform/link_kind.h"
#include "platform/refusal_reasons.h"
#include "platform/sharing_retry_windows.h"
#include "platform/win_entry_name.h"
#include "platform/win_error.h"

namespace platform {

namespace {

// Read-only, hidden and system files may not be overwritten: the system's own
// create-always refuses them, and so does every save here.
constexpr DWORD kProtectedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

HANDLE handleOf(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.value()); }

FileHandle owning(HANDLE handle) { return FileHandle(reinterpret_cast<std::intptr_t>(handle)); }

SysError refusal(DWORD code, const char* reason) {
  SysError error = windowsError(code);
  error.text = reason;
  return error;
}

SysError linkLeadsOutside() { return refusal(ERROR_ACCESS_DENIED, reason::kLinkLeadsOutside); }
SysError linkToAnotherKind() { return refusal(ERROR_ACCESS_DENIED, reason::kLinkToAnotherKind); }
SysError nameLeadsOutside() { return refusal(ERROR_ACCESS_DENIED, reason::kNameLeadsOutside); }
SysError changedSinceRead() { return refusal(ERROR_ACCESS_DENIED, reason::kChangedSinceRead); }

// An existing entry's name must be its own: read, backed up or replaced
// through another spelling, another file would be changed, or this one
// written back under a name it never had.
SysError nameOfItsOwn(const std::wstring& path) {
  switch (entryNameOf(path)) {
    case EntryName::Exact:
      return {};
    case EntryName::AnotherEntry:
      return refusal(ERROR_ACCESS_DENIED, reason::kNameOfAnotherFile);
    case EntryName::NotUnicode:
      return refusal(ERROR_ACCESS_DENIED, reason::kNameNotUtf8);
  }
  return {};
}

// The system's path for a name. A working-folder entry whose own name holds
// a backslash or a colon (a POSIX file system under a compatibility layer
// allows both) would be read here as a path or a stream: refused.
SysError systemPath(const std::string& name, std::wstring& path) {
  if (name.starts_with(".\\") && name.find_first_of("\\:", 2) != std::string::npos) return nameLeadsOutside();
  path = toWide(name);
  return {};
}

// Why a name's attributes could not be had. A compatibility layer shows none
// for a FIFO, device node or socket: not a regular file, refused as such.
DWORD attributesError() {
  const DWORD error = GetLastError();
  return error == ERROR_INVALID_PARAMETER ? ERROR_ACCESS_DENIED : error;
}

// Opening with no access follows links and asks for nothing a lock denies.
FileHandle openEntry(const std::wstring& path) {
  return owning(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

struct Identity {
  DWORD volume = 0;
  ULONGLONG file = 0;
  bool operator==(const Identity&) const = default;
};

// Fails for anything but a file or folder on a disk: a device node under a
// compatibility layer opens as a disk file, but has no such information.
bool identityOf(HANDLE handle, Identity& identity, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
  identity = {info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

bool identityOf(const std::wstring& path, Identity& identity) {
  const FileHandle entry = openEntry(path);
  BY_HANDLE_FILE_INFORMATION info{};
  return entry.isOpen() && identityOf(handleOf(entry), identity, info);
}

FileStamp stampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((ULONGLONG{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime)};
}

SysError writeFully(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 24) ? bytes.size() : (1u << 24));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return lastWindowsError();
    if (written == 0) return windowsError(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
  return {};
}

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

std::wstring folderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring finalPathOf(HANDLE handle) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::wstring text(MAX_PATH + 1, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), kFlags);
  if (length >= text.size()) {  // too small: the size needed, terminator included
    text.resize(length);
    length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), kFlags);
  }
  if (length == 0 || length >= text.size()) return {};
  text.resize(length);
  return text;
}

// The entry a path finally leads to through links and junctions; empty when
// the system cannot tell.
std::wstring finalPath(const std::wstring& path) {
  const FileHandle entry = owning(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.isOpen()) return {};
  return finalPathOf(handleOf(entry));
}

// Where the folder holding `path` finally is, with the entry's own name: what
// the path leads to unless the entry itself is a link. Empty when the system
// cannot tell.
std::wstring entryPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring folder = finalPath(slash == std::wstring::npos ? L"." : path.substr(0, slash + 1));
  if (folder.empty()) return {};
  if (folder.back() != L'\\') folder += L'\\';
  return folder + (slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// Where the open file lies when it is not the entry its folder holds under
// that name (a link), else empty. Under a compatibility layer a POSIX link to
// a file carries no reparse attribute, and only this shows it. Letter case
// counts: a folder beside this one may differ from it in case alone.
std::wstring linkedPath(HANDLE handle, const std::wstring& path) {
  const std::wstring opened = finalPathOf(handle);
  const std::wstring entry = entryPath(path);
  if (opened.empty() || entry.empty() || opened == entry) return {};
  return opened;
}

// Whether `resolved`, a final path, lies in `folder` or below it: one of its
// parent folders is the very same folder.
bool insideFolder(const std::wstring& resolved, const std::wstring& folder) {
  Identity home;
  if (!identityOf(folder.empty() ? std::wstring(L".") : folder, home)) return false;
  std::wstring parent = resolved;
  for (;;) {
    const std::size_t slash = parent.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash == 0) return false;
    parent.resize(slash);
    const bool root = parent.back() == L':';
    Identity identity;
    if (identityOf(root ? parent + L'\\' : parent, identity) && identity == home) return true;
    if (root) return false;
  }
}

// Where an open entry leads: the entry itself, or the file its links end at,
// which must lie inside the entry's own folder and be named like the link.
SysError whereItLeads(HANDLE handle, const std::wstring& path, std::wstring& target) {
  target = path;
  const std::wstring linked = linkedPath(handle, path);
  if (linked.empty()) return {};
  if (!insideFolder(linked, folderOf(path))) return linkLeadsOutside();
  if (!namedLikeItsKind(fromWide(path), fromWide(linked.substr(linked.find_last_of(L'\\') + 1)))) {
    return linkToAnotherKind();
  }
  target = linked;
  return {};
}

// Others may read meanwhile, nobody may write. Judged before it is opened for
// reading: devices, pipes, consoles and folders are never read from or
// waited on, and nothing a link leads to outside the folder is opened.
SysError openDiskFileForReading(const std::string& name, FileHandle& file) {
  std::wstring path;
  if (SysError error = systemPath(name, path)) return error;
  const FileHandle entry = openEntry(path);
  if (!entry.isOpen()) return lastWindowsError();
  if (SysError error = nameOfItsOwn(path)) return error;
  Identity judged;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!identityOf(handleOf(entry), judged, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return windowsError(ERROR_ACCESS_DENIED);
  }
  std::wstring target;
  if (SysError error = whereItLeads(handleOf(entry), path, target)) return error;
  FileHandle opened = owning(
      createFileWhenFree(target.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!opened.isOpen()) return lastWindowsError();
  // The file judged above, not one put in its place since.
  Identity reading;
  if (!identityOf(handleOf(opened), reading, info) || !(reading == judged)) return windowsError(ERROR_ACCESS_DENIED);
  file = std::move(opened);
  return {};
}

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

// A new file in `folder` whose name matches no scan mask and no backup name.
// Others may delete it (the event handler does), never write it, nor read
// it unless `sharing` says so.
SysError createTemporaryIn(const std::wstring& folder, DWORD attributes, TemporaryFile& temporary,
                           DWORD access = GENERIC_WRITE, DWORD sharing = FILE_SHARE_DELETE) {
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

bool sameAccessControl(const ACL* one, const ACL* other) {
  if (one == nullptr || other == nullptr) return one == other;
  return one->AclSize == other->AclSize && std::memcmp(one, other, one->AclSize) == 0;
}

// A replaced file keeps who may do what with it: the temporary, made with
// its folder's defaults, is given the old file's access list first, where it
// differs. A compatibility layer on a POSIX system makes the list up from the
// mode bits and turns a list set back into other bits: there the mode
// cannot be reached, and is left as a new file gets it.
SysError copyAccessControl(const std::wstring& from, HANDLE to) {
  if (onPosixHost()) return {};
  PACL old = nullptr, fresh = nullptr;
  PSECURITY_DESCRIPTOR oldDescriptor = nullptr, freshDescriptor = nullptr;
  DWORD status = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &old, nullptr, &oldDescriptor);
  if (status != ERROR_SUCCESS) return windowsError(status);
  SECURITY_DESCRIPTOR_CONTROL control = 0, freshControl = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(oldDescriptor, &control, &revision);
  if (GetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &fresh, nullptr,
                      &freshDescriptor) == ERROR_SUCCESS) {
    GetSecurityDescriptorControl(freshDescriptor, &freshControl, &revision);
  }
  const bool protectedList = (control & SE_DACL_PROTECTED) != 0;
  if (freshDescriptor == nullptr || !sameAccessControl(old, fresh) ||
      protectedList != ((freshControl & SE_DACL_PROTECTED) != 0)) {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (protectedList ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    status = SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, old, nullptr);
  }
  LocalFree(oldDescriptor);
  if (freshDescriptor != nullptr) LocalFree(freshDescriptor);
  return status == ERROR_SUCCESS ? SysError{} : windowsError(status);
}

// Gives a file a second name where there is no entry at all. A new link
// never replaces an entry, a dangling symbolic link included, which a
// compatibility layer's move without replacing may take for no entry. Where
// the volume has no links, the move without replacing.
SysError giveNewName(const std::wstring& from, const std::wstring& to) {
  if (createHardLinkWhenFree(to.c_str(), from.c_str())) return {};
  const DWORD linkError = GetLastError();
  if (linkError != ERROR_INVALID_FUNCTION && linkError != ERROR_NOT_SUPPORTED) return windowsError(linkError);
  if (!moveFileWhenFree(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return lastWindowsError();
  return {};
}

}  // namespace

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

SysError listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  std::wstring pattern = toWide(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  // The basic level leaves out the 8.3 alias, which is never matched anyway.
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    // No entry at all: an empty listing, not a failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return lastWindowsError();
  }
  do {
    entries.push_back({fromWide(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return {};
}

SysError entryKind(const std::string& name, EntryKind& kind) {
  const std::wstring path = toWide(name);
  kind = EntryKind::Missing;
  const FileHandle entry = openEntry(path);
  if (!entry.isOpen()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return {};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windowsError(error);
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::RegularFile;
    return {};
  }
  // Found under another spelling: not the entry of this name, nor free.
  if (SysError error = nameOfItsOwn(path)) return error;
  kind = EntryKind::Other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handleOf(entry)) == FILE_TYPE_DISK && GetFileInformationByHandle(handleOf(entry), &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::RegularFile;
  }
  return {};
}

SysError readWholeFile(const std::string& name, std::string& bytes) {
  FileHandle file;
  if (SysError error = openDiskFileForReading(name, file)) return error;
  const HANDLE handle = handleOf(file);
  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) && size.QuadPart > 0 && size.QuadPart < (LONGLONG{1} << 40)) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) return lastWindowsError();
    if (got == 0) break;
    content.append(buffer, got);
  }
  bytes = std::move(content);
  return {};
}

SysError replaceFileContents(const std::string& name, std::span<const std::string_view> pieces, SaveStep& failedStep,
                             const FileStamp* loaded) {
  failedStep = SaveStep::Create;

  // Through links and junctions: the file they lead to is replaced.
  std::wstring path;
  if (SysError error = systemPath(name, path)) return error;
  // A bare name is given its folder: a folder of its own is what the
  // temporary needs.
  if (folderOf(path).empty()) path = L".\\" + path;
  std::wstring target = path;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = attributesError();
    if (error != ERROR_FILE_NOT_FOUND) return windowsError(error);
    if (loaded) return changedSinceRead();
  } else {
    const FileHandle entry = openEntry(path);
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
  failedStep = SaveStep::Write;
  if (SysError error = writePieces(handleOf(temporary.file), pieces)) return error;
  failedStep = SaveStep::Create;
  if (replacing) {
    if (SysError error = copyAccessControl(target, handleOf(temporary.file))) return error;
  }
  failedStep = SaveStep::Write;
  if (SysError error = finishTemporary(temporary)) return error;
  failedStep = SaveStep::Create;
  // As late as can be: an edit made while the run waited is never lost.
  if (loaded) {
    const FileHandle now = openEntry(target);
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

// A folder cannot be flushed here: a save's own flush is all there is.
SysError flushSavedFolders() { return {}; }

SysError openForReading(const std::string& name, FileHandle& file) { return openDiskFileForReading(name, file); }

SysError openForReading(const std::string& name, FileHandle& file, FileStamp& stamp) {
  if (SysError error = openDiskFileForReading(name, file)) return error;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handleOf(file), &info)) return lastWindowsError();
  stamp = stampFrom(info);
  return {};
}


SysError createReport(const std::string& name, FileHandle& file) {
  std::wstring path = toWide(name);
  if (folderOf(path).empty()) path = L".\\" + path;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = attributesError();
    if (error != ERROR_FILE_NOT_FOUND) return windowsError(error);
    // A dangling link has no attributes to show; the new file's rename never
    // replaces it.
  } else {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | kProtectedAttributes)) {
      return windowsError(ERROR_ACCESS_DENIED);
    }
    // Replaced only once it is known to be the folder's own regular file.
    const FileHandle entry = openEntry(path);
    if (!entry.isOpen()) return lastWindowsError();
    Identity identity;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identityOf(handleOf(entry), identity, info) || !linkedPath(handleOf(entry), path).empty() ||
        nameOfItsOwn(path)) {
      return windowsError(ERROR_ACCESS_DENIED);
    }
  }
  // Always a new file (emptying the old one would empty every other name it
  // has), put in the old one's place by one rename, so that there is no
  // moment without a report; others may read it while it is written.
  TemporaryFile temporary;
  if (SysError error = createTemporaryIn(folderOf(path), FILE_ATTRIBUTE_NORMAL, temporary, GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    return error;
  }
  const std::wstring from = toWide(temporary.path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!moveFileWhenFree(from.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return lastWindowsError();
    }
    file = std::move(temporary.file);
    forgetTemporary(temporary, false);
    return {};
  }
  // Something that appeared under the name meanwhile is not ours to replace.
  if (SysError error = giveNewName(from, path)) {
    const DWORD code = static_cast<DWORD>(error.code);
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? windowsError(ERROR_ACCESS_DENIED) : error;
  }
  file = std::move(temporary.file);
  forgetTemporary(temporary, true);  // the report keeps its new name
  return {};
}

SysError readSome(FileHandle& file, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(size < (1u << 24) ? size : (1u << 24));
  if (!ReadFile(handleOf(file), buffer, chunk, &read, nullptr)) return lastWindowsError();
  got = read;
  return {};
}

SysError writeAll(FileHandle& file, std::string_view bytes) { return writeFully(handleOf(file), bytes); }

SysError closeFile(FileHandle& file) {
  if (!file.isOpen()) return {};
  const HANDLE handle = handleOf(file);
  file.value_ = FileHandle::kClosed;
  if (!CloseHandle(handle)) return lastWindowsError();
  return {};
}

}  // namespace platform
