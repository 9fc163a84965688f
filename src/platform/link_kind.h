#pragma once
// The kind rule for symbolic links, shared by the file-system implementations.

#include <string_view>

#include "platform/ascii_case.h"

namespace platform {

// A link is followed only to a file of its own kind: one whose name ends in
// the link's extension (".map" to ".map"), letter case aside.
inline bool namedLikeItsKind(std::string_view linkName, std::string_view targetName) {
  const std::size_t dot = linkName.find_last_of(".\\/");
  if (dot == std::string_view::npos || linkName[dot] != '.') return false;
  const std::string_view extension = linkName.substr(dot);
  if (targetName.size() < extension.size()) return false;
  const std::string_view end = targetName.substr(targetName.size() - extension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (asciiLower(extension[i]) != asciiLower(end[i])) return false;
  }
  return true;
}

}  // namespace platform
