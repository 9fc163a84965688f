// A stand-in for the system's notepad.exe in the test prefix. It records how
// it was started, as the POSIX stub does: its command line (first line) and
// working folder (second line) into the file named by BERMIFIER_STUB_RECORD,
// its own path (third line), and a copy of the file named by its last
// argument, as it found it, beside the record with ".viewed" appended.

#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring currentFolder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

std::wstring ownPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t record[32768];
  const DWORD length = GetEnvironmentVariableW(L"BERMIFIER_STUB_RECORD", record, 32768);
  if (length == 0 || length >= 32768) return 2;
  const std::string text =
      utf8(GetCommandLineW()) + "\n" + utf8(currentFolder()) + "\n" + utf8(ownPath()) + "\n";
  const HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (argc > 1) CopyFileW(argv[argc - 1], (std::wstring(record) + L".viewed").c_str(), FALSE);
  return 0;
}
