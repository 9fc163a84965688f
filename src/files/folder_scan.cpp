/*
 * Lists a folder and keeps the files whose whole names pass a case-blind wildcard match, which
 * itself touches no disk.
 */
#include "files/folder_scan.h"

#include "platform/ascii_case.h"
#include "platform/file_system.h"

namespace {

bool matchFrom(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with one backtrack point: linear for these masks.
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    // Tested before the literal match, or a "*" in the name would use up the mask's star as one
    // character.
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && platform::asciiLower(mask[m]) == platform::asciiLower(name[n])) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // The last star takes one more character: for "*.c" on "a.c.c" it first covers "a", then
      // grows to "a.c".
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool matchesMask(std::string_view name, std::string_view mask) { return matchFrom(name, mask); }

std::vector<std::string> scanFolder(std::string_view folder, std::string_view mask) {
  // Trailing separators are cut so that "maps/" and "maps" both give "maps\"; an empty folder
  // gives "\".
  std::string prefix(folder);
  while (!prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\')) prefix.pop_back();
  prefix += '\\';

  std::vector<platform::FolderEntry> entries;
  std::vector<std::string> found;
  if (platform::listFolder(prefix, entries)) return found;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.name.empty() || entry.name == "." || entry.name == "..") continue;
    if (entry.isFolder) continue;
    if (!matchesMask(entry.name, mask)) continue;
    found.push_back(prefix + entry.name);
  }
  return found;
}
