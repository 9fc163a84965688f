/*
 * Gives Windows error codes a portable class and a UTF-8 text, and converts strings between UTF-8
 * and the wide form. The message goes from FormatMessageW through fromWide, which like toWide
 * rests on the UTF-16 functions.
 */
#include "platform/win_error.h"

#include <windows.h>

#include "platform/utf16.h"

namespace platform {

namespace {

ErrorClass classOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorClass::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: return ErrorClass::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorClass::DiskFull;
    default: return ErrorClass::Other;
  }
}

std::wstring messageFor(DWORD code) {
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  // The user's language first; a code without a text in it still gets one.
  for (DWORD language : {static_cast<DWORD>(LANG_USER_DEFAULT), DWORD{0}}) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own memory in `buffer`, hence the
    // cast; it must be released with LocalFree.
    const DWORD length =
        FormatMessageW(kFlags, nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length > 0 && buffer != nullptr) {
      std::wstring text(buffer, length);
      LocalFree(buffer);
      return text;
    }
    if (buffer != nullptr) LocalFree(buffer);
  }
  return {};
}

}  // namespace

SysError windowsError(unsigned long code) {
  SysError error;
  error.code = static_cast<int>(code);
  error.kind = code == ERROR_SUCCESS ? ErrorClass::Other : classOf(code);
  std::wstring text = messageFor(code);
  if (text.size() > 255) text.resize(255);
  // System messages end in a line break, dropped so that the text can stand within a line.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0) text.resize(text.size() - 2);
  // Code 5 without a message would read "Error 5".
  error.text = text.empty() ? "Error " + std::to_string(code) : fromWide(text);
  return error;
}

// Call it right after the failed call, as another Windows call may replace the code.
SysError lastWindowsError() { return windowsError(GetLastError()); }

// wchar_t is 16 bits on Windows, so the units are copied one for one.
std::wstring toWide(std::string_view text) {
  const std::u16string wide = utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string fromWide(std::wstring_view text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace platform
