// Another program at work on a file of the folder, as the game, an editor or
// a virus scanner is:
//   hold_file NAME MILLISECONDS READY   holds NAME open without sharing it,
//                                       creates READY once it does, lets go
//                                       after MILLISECONDS
//   hold_file /readonly NAME            sets NAME's read-only attribute
// Exit status 0, or 1 when the file could not be had.

#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"/readonly") == 0) {
    const DWORD attributes = GetFileAttributesW(argv[2]);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
    return SetFileAttributesW(argv[2], attributes | FILE_ATTRIBUTE_READONLY) ? 0 : 1;
  }
  if (argc != 4) return 2;
  const HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(held);
  return 0;
}
