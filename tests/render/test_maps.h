#pragma once
// Map files for the picture tests, built from their elevation rows.

#include <string>
#include <vector>

namespace render_test {

// A main map with those elevation rows (its width is the first row's
// length), and an embankment section of those rows when there are any.
inline std::string mainMap(const std::vector<std::string>& elevations, const std::vector<std::string>& section = {},
                           bool withSection = false) {
  const std::size_t height = elevations.size();
  const std::size_t width = height > 0 ? elevations.front().size() : 0;
  std::string text = "1\r\n" + std::to_string(width) + " " + std::to_string(height) + " 100\r\n";
  for (std::size_t i = 0; i < height + 2; ++i) text += "other " + std::to_string(i) + "\r\n";
  for (const std::string& row : elevations) text += row + "\r\n";
  if (withSection || !section.empty()) {
    text += "m\r\n";
    for (const std::string& row : section) text += row + "\r\n";
  }
  return text + "x\r\nend\r\n";
}

}  // namespace render_test
