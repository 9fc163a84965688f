/*
 * Builds the path under which a file is looked up or created, going through the POSIX folder when
 * Wine's name translation is there. Only the folder is translated; the last name is appended as
 * given. When translation yields nothing, the caller's path is used unchanged, so the fallback
 * shows no error.
 */
#include "platform/exact_name_windows.h"

namespace platform {

namespace {

using UnixNameCall = char*(CDECL*)(const wchar_t*);

// Under Wine, the name as a path of its POSIX system ("\\?\unix\..."), which
// Wine looks up in its own letter case; empty elsewhere, or when it cannot
// be had.
std::wstring unixPathOf(const std::wstring& path) {
  // Looked up once; a null result is kept too, so later calls return early.
  static const auto unixName = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<UnixNameCall>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  }();
  if (unixName == nullptr) return {};
  // The file itself may not exist yet: "maps\new.tmp" splits into "maps\" and "new.tmp", and a
  // bare name uses ".".
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
  char* found = unixName(folder.c_str());
  if (found == nullptr) return {};
  const int bytes = static_cast<int>(std::char_traits<char>::length(found));
  // UTF-8 never converts to more UTF-16 units than it has bytes, so this size suffices.
  std::wstring wide(static_cast<std::size_t>(bytes), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, found, bytes, wide.data(), bytes);
  HeapFree(GetProcessHeap(), 0, found);
  if (length <= 0 || wide.empty() || wide.front() != L'/') return {};
  wide.resize(static_cast<std::size_t>(length));
  for (wchar_t& unit : wide) {
    if (unit == L'/') unit = L'\\';
  }
  if (wide.back() != L'\\') wide += L'\\';
  return L"\\\\?\\unix" + wide + (slash == std::wstring::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::wstring exactPathOf(const std::wstring& path) {
  std::wstring exact = unixPathOf(path);
  return exact.empty() ? path : exact;
}

HANDLE createNewFileOfExactName(const std::wstring& path, DWORD access, DWORD sharing, DWORD attributes) {
  return CreateFileW(exactPathOf(path).c_str(), access, sharing, nullptr, CREATE_NEW, attributes, nullptr);
}

}  // namespace platform
