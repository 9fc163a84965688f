#pragma once

#include <string>
#include <string_view>

// Whole lines, each ending in CR LF; it leaves the program only in the report.
struct ActivityLog {
  std::string text;
};

void logLine(ActivityLog& log, std::string_view line);
