#include "platform/case_variants_windows.h"

#include <windows.h>

#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// Names that differ in letter case alone, under one key: as the system
// compares names, by their upper case. (Not through the window library,
// whose loading starts a desktop under a compatibility layer.)
using Spellings = std::unordered_map<std::wstring, std::vector<std::wstring>>;

std::wstring upperCase(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), upper.data(),
                  static_cast<int>(upper.size()), nullptr, nullptr, 0);
  }
  return upper;
}

void add(Spellings& spellings, const std::wstring& name) {
  std::vector<std::wstring>& same = spellings[upperCase(name)];
  for (const std::wstring& known : same) {
    if (known == name) return;
  }
  same.push_back(name);
}

std::map<std::wstring, Spellings>& folders() {
  static std::map<std::wstring, Spellings> listed;
  return listed;
}

struct Split {
  std::wstring folder, leaf;
};

Split split(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {L".\\", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A folder that cannot be read holds no names here: creating the file then
// decides.
Spellings& spellingsIn(const std::wstring& folder) {
  const auto [found, fresh] = folders().try_emplace(folder);
  if (!fresh) return found->second;
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = folder + L'*';
  const HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return found->second;
  do {
    add(found->second, data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return found->second;
}

}  // namespace

bool takenInAnotherCase(const std::wstring& path) {
  const Split parts = split(path);
  const Spellings& spellings = spellingsIn(parts.folder);
  const auto same = spellings.find(upperCase(parts.leaf));
  if (same == spellings.end()) return false;
  for (const std::wstring& known : same->second) {
    if (known == parts.leaf) return false;
  }
  return !same->second.empty();
}

void noteNameGiven(const std::wstring& path) {
  const Split parts = split(path);
  const auto listed = folders().find(parts.folder);
  if (listed != folders().end()) add(listed->second, parts.leaf);
}

}  // namespace platform
