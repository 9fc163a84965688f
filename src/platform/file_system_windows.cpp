/*
 * Reads, writes, lists and classifies files through Windows handles. Entries are first opened with
 * no access by openToLookAt, so they can be judged without reading or waiting;
 * openDiskFileForReading then opens the target for reading and compares identities to prove that
 * both handles reach the same file. The whole-file read and both openForReading overloads rest on
 * that path, while the two entryKind lookups share kindOfEntry. Failures are taken from
 * GetLastError right after the failing call, because a later call may replace it.
 */
#include "platform/file_system.h"

#include <windows.h>

#include "platform/case_variants_windows.h"
#include "platform/confinement_windows.h"
#include "platform/exact_name_windows.h"
#include "platform/file_system_windows.h"
#include "platform/refusal_reasons.h"
#include "platform/sharing_retry_windows.h"
#include "platform/win_error.h"

namespace platform {

SysError refusal(DWORD code, const char* reason) {
  SysError error = windowsError(code);
  error.text = reason;
  return error;
}

// Of the class the POSIX build gives these refusals: neither is a denial of
// access.
SysError notRegularFile() { return refusal(ERROR_INVALID_PARAMETER, reason::kNotRegularFile); }
SysError changedSinceRead() { return refusal(ERROR_BUSY, reason::kChangedSinceRead); }

FileHandle openToLookAt(const std::wstring& path) {
  // Backup semantics are what let CreateFileW open a folder; without the flag, folders would fail
  // here instead of being recognised by the callers.
  return owning(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool identityOf(HANDLE handle, Identity& identity, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
  // The index comes in two 32-bit halves: high 1 and low 2 give 4294967298. It identifies a file
  // only together with its volume.
  identity = {info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

bool identityOf(const std::wstring& path, Identity& identity) {
  const FileHandle entry = openToLookAt(path);
  BY_HANDLE_FILE_INFORMATION info{};
  return entry.isOpen() && identityOf(handleOf(entry), identity, info);
}

FileStamp stampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  // The time stays in FILETIME's ticks of 100 nanoseconds, not the nanoseconds of the POSIX stamp,
  // so stamps compare only with others made here.
  return {info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((ULONGLONG{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime)};
}

SysError writeFully(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so at most 16 MiB go at a time: 40 MiB are written as 16,
    // 16 and 8 if each call takes its whole chunk.
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 24) ? bytes.size() : (1u << 24));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return lastWindowsError();
    // Success with nothing written would repeat the loop forever, so it counts as a full disk.
    if (written == 0) return windowsError(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
  return {};
}

std::wstring folderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

namespace {

// Others may read meanwhile, nobody may write. Judged before it is opened for
// reading: devices, pipes, consoles and folders are never read from or
// waited on, and nothing a link leads to outside the folder is opened.
SysError openDiskFileForReading(const std::string& name, FileHandle& file) {
  std::wstring path;
  if (SysError error = systemPath(name, path)) return error;
  const FileHandle entry = openToLookAt(path);
  if (!entry.isOpen()) return lastWindowsError();
  if (SysError error = nameOfItsOwn(path)) return error;
  Identity judged;
  BY_HANDLE_FILE_INFORMATION info{};
  // Looking followed any link, so this is the identity of the file at its end, which the handle
  // opened from target must match below.
  if (!identityOf(handleOf(entry), judged, info)) return notRegularFile();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return windowsError(ERROR_ACCESS_DENIED);
  std::wstring target;
  // Decides which path may be opened; an error here stops the call before anything is opened for
  // reading.
  if (SysError error = whereItLeads(handleOf(entry), path, target)) return error;
  // Delete sharing is withheld too, so the file cannot be renamed or deleted through another
  // handle while this one is open.
  FileHandle opened = owning(
      createFileWhenFree(target.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!opened.isOpen()) return lastWindowsError();
  // The file judged above, not one put in its place since.
  Identity reading;
  // The name was looked up twice, and an entry swapped between the two shows as another volume or
  // index. The caller's handle is set only after this match.
  if (!identityOf(handleOf(opened), reading, info) || !(reading == judged)) return windowsError(ERROR_ACCESS_DENIED);
  file = std::move(opened);
  return {};
}

}  // namespace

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
  // The first entry is already in data when the search opens, so it is stored before the next is
  // asked for.
  do {
    entries.push_back({fromWide(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return {};
}

namespace {

// What `path` is, looked up as `lookup`: the same entry, or where the
// system allows it, the entry of exactly that name.
SysError kindOfEntry(const std::wstring& lookup, const std::wstring& path, EntryKind& kind) {
  kind = EntryKind::Missing;
  const FileHandle entry = openToLookAt(lookup);
  if (!entry.isOpen()) {
    // Kept at once, since the calls below may overwrite it.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
      // Taken in another spelling: not the entry of this name, nor free.
      return lookup != path && takenInAnotherCase(path) ? refusal(ERROR_ACCESS_DENIED, reason::kNameOfAnotherFile)
                                                        : SysError{};
    }
    // The entry may exist although it would not open. Its attributes can still tell a folder from
    // a file; if they cannot be had either, the error of the open is reported.
    const DWORD attributes = GetFileAttributesW(lookup.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windowsError(error);
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::RegularFile;
    return {};
  }
  // Found under another spelling: not the entry of this name, nor free.
  if (SysError error = nameOfItsOwn(path)) return error;
  // Stays Other for what is not on a disk, such as a device or pipe, and for an entry that gives
  // no file information.
  kind = EntryKind::Other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handleOf(entry)) == FILE_TYPE_DISK && GetFileInformationByHandle(handleOf(entry), &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::RegularFile;
  }
  return {};
}

std::wstring inItsFolder(const std::string& name) {
  std::wstring path = toWide(name);
  // A bare "a.map" becomes ".\a.map", while "maps/a.map" stays as it is, so the path has a folder
  // part in either case.
  return folderOf(path).empty() ? L".\\" + path : path;
}

}  // namespace

SysError entryKind(const std::string& name, EntryKind& kind) {
  const std::wstring path = toWide(name);
  // Passing the same path twice leaves out the check for another letter case when nothing is
  // found.
  return kindOfEntry(path, path, kind);
}

SysError entryKindOfExactName(const std::string& name, EntryKind& kind) {
  const std::wstring path = inItsFolder(name);
  return kindOfEntry(exactPathOf(path), path, kind);
}

SysError readWholeFile(const std::string& name, std::string& bytes) {
  FileHandle file;
  if (SysError error = openDiskFileForReading(name, file)) return error;
  const HANDLE handle = handleOf(file);
  std::string content;
  LARGE_INTEGER size{};
  // The size only spares reallocations, and one of 1 TiB or more is ignored rather than reserved.
  // The loop below reads to the end whatever it says.
  if (GetFileSizeEx(handle, &size) && size.QuadPart > 0 && size.QuadPart < (LONGLONG{1} << 40)) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) return lastWindowsError();
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    content.append(buffer, got);
  }
  // A read that failed has returned before this, with the caller's string unchanged.
  bytes = std::move(content);
  return closeFile(file);
}

SysError openForReading(const std::string& name, FileHandle& file) { return openDiskFileForReading(name, file); }

SysError openForReading(const std::string& name, FileHandle& file, FileStamp& stamp) {
  if (SysError error = openDiskFileForReading(name, file)) return error;
  BY_HANDLE_FILE_INFORMATION info{};
  // Taken from the open handle, not by name, so the stamp describes the very file that will be
  // read.
  if (!GetFileInformationByHandle(handleOf(file), &info)) return lastWindowsError();
  stamp = stampFrom(info);
  return {};
}


SysError readSome(FileHandle& file, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD read = 0;
  // At most 16 MiB are read per call, even into a larger buffer, so a short count does not mean
  // the end; only got at zero does.
  const DWORD chunk = static_cast<DWORD>(size < (1u << 24) ? size : (1u << 24));
  if (!ReadFile(handleOf(file), buffer, chunk, &read, nullptr)) return lastWindowsError();
  got = read;
  return {};
}

SysError writeAll(FileHandle& file, std::string_view bytes) { return writeFully(handleOf(file), bytes); }

SysError closeFile(FileHandle& file) {
  if (!file.isOpen()) return {};
  const HANDLE handle = handleOf(file);
  // Cleared first, so that even after a failed CloseHandle a second call does nothing and cannot
  // close a reused handle value.
  file.value_ = FileHandle::kClosed;
  if (!CloseHandle(handle)) return lastWindowsError();
  return {};
}

}  // namespace platform
