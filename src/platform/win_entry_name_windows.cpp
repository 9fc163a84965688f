#include "platform/win_entry_name.h"

#include <windows.h>

#include <string_view>

#include "platform/utf8.h"
#include "platform/win_error.h"

namespace platform {

namespace {

std::wstring_view lastPart(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool isUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Char character = decodeUtf8(bytes, at);
    if (character.length == 0) return false;
    at += character.length;
  }
  return true;
}

// A compatibility layer tells where a path leads on its host's file system,
// after its own lookup, which takes any spelling that folds to the same name.
using HostNameOf = char*(__cdecl*)(const wchar_t*);

HostNameOf hostNameFunction() {
  static const HostNameOf function = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<HostNameOf>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                  : nullptr;
  }();
  return function;
}

EntryName hostEntryName(HostNameOf hostNameOf, const std::wstring& path) {
  char* const host = hostNameOf(path.c_str());
  if (host == nullptr) return EntryName::Exact;
  std::string_view found(host);
  const std::size_t slash = found.find_last_of('/');
  if (slash != std::string_view::npos) found.remove_prefix(slash + 1);
  EntryName result = EntryName::Exact;
  if (!isUtf8(found)) {
    result = EntryName::NotUnicode;
  } else if (found != fromWide(lastPart(path))) {
    result = EntryName::AnotherEntry;
  }
  HeapFree(GetProcessHeap(), 0, host);
  return result;
}

}  // namespace

bool onPosixHost() { return hostNameFunction() != nullptr; }

EntryName entryNameOf(const std::wstring& path) {
  if (const HostNameOf hostNameOf = hostNameFunction()) return hostEntryName(hostNameOf, path);
  // The entry itself, not what a link leads to: its final name is the name
  // it holds in its folder, the long one, in its own letter case.
  const HANDLE entry = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return EntryName::Exact;
  std::wstring final(MAX_PATH + 1, L'\0');
  DWORD length = GetFinalPathNameByHandleW(entry, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  if (length >= final.size()) {
    final.resize(length);
    length = GetFinalPathNameByHandleW(entry, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(entry);
  if (length == 0 || length >= final.size()) return EntryName::Exact;
  final.resize(length);
  return lastPart(final) == lastPart(path) ? EntryName::Exact : EntryName::AnotherEntry;
}

}  // namespace platform
