#pragma once
// Small valid scenario files for the end-to-end cases, and what the report
// and the scan make of them.

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/text_helpers.h"
#include "harness.h"

namespace e2e {

// A main map of one row of two hexes with elevations 0 and 1: three lines
// of other data, the elevation row, then the line "x".
inline constexpr std::string_view kMainMap = "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nx\r\n";
// The same map once it holds an embankment section.
inline constexpr std::string_view kMapWithSection = "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n  \r\nx\r\n";

// A parameter file of 17 lines of 14 words each.
inline std::string pdtText() {
  std::string text;
  for (int i = 0; i < 17; ++i) text += "1 2 3 4 5 6 7 8 9 10 11 12 13 14\r\n";
  return text;
}
// The same file once patched.
inline std::string patchedPdtText() {
  std::string text;
  for (int i = 0; i < 17; ++i) {
    const bool patched = i == 7 || i == 8 || i == 9 || i == 16;
    text += patched ? "1 2 3 4 5 6 7 8 9 10 11 12 0 14\r\n" : "1 2 3 4 5 6 7 8 9 10 11 12 13 14\r\n";
  }
  return text;
}

// The names with this extension in the order the program's scan lists them:
// the folder listing's, which is not sorted, except that Wine hands the
// Windows build its listing sorted by name.
inline std::vector<std::string> listingOrder(const Scenario& scenario, std::string_view extension) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scenario.folder())) {
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  }
  if (testingWindowsBuild()) std::sort(names.begin(), names.end());
  return names;
}

// The activity-log section of a finished report holding these lines.
inline std::string reportLogSection(std::initializer_list<std::string_view> log) {
  std::string out = crlf({"======================================================", "FULL ACTIVITY LOG",
                               "======================================================"});
  for (std::string_view line : log) {
    out += line;
    out += "\r\n";
  }
  return out + "\r\n";
}

}  // namespace e2e
