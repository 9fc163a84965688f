#pragma once
// The records of one run, created by the driver and handed to each part.

#include <string>
#include <vector>

#include "session/activity_log.h"
#include "session/run_options.h"

// The remembered answer for maps that already hold embankments.
enum class EmbankmentAnswer { Empty, All, None };

struct RunState {
  RunOptions options;
  ActivityLog log;
  std::vector<std::string> mapFiles;
  std::vector<std::string> pdtFiles;
  std::vector<std::string> processedMaps;
  std::vector<std::string> skippedMaps;
  std::vector<std::string> ignoredSubmaps;
  EmbankmentAnswer embankmentAnswer = EmbankmentAnswer::Empty;
};
