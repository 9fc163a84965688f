#include "platform/confinement_windows.h"

#include "platform/file_system_windows.h"
#include "platform/link_kind.h"
#include "platform/refusal_reasons.h"
#include "platform/win_entry_name.h"
#include "platform/win_error.h"

namespace platform {

namespace {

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

}  // namespace

SysError linkLeadsOutside() { return refusal(ERROR_ACCESS_DENIED, reason::kLinkLeadsOutside); }
SysError linkToAnotherKind() { return refusal(ERROR_ACCESS_DENIED, reason::kLinkToAnotherKind); }
SysError nameLeadsOutside() { return refusal(ERROR_ACCESS_DENIED, reason::kNameLeadsOutside); }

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

SysError systemPath(const std::string& name, std::wstring& path) {
  if (name.starts_with(".\\") && name.find_first_of("\\:", 2) != std::string::npos) return nameLeadsOutside();
  path = toWide(name);
  return {};
}

std::wstring linkedPath(HANDLE handle, const std::wstring& path) {
  const std::wstring opened = finalPathOf(handle);
  const std::wstring entry = entryPath(path);
  if (opened.empty() || entry.empty() || opened == entry) return {};
  return opened;
}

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

}  // namespace platform
