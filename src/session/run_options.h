#pragma once

#include <string>
#include <vector>

struct RunOptions {
  bool verbose = false;  // "/V"
  bool report = false;   // "/L"
  bool backup = false;   // "/B"
};

// Echoes every argument and turns on the flags of those that are switches.
RunOptions readSwitches(const std::vector<std::string>& arguments);
