/*
 * Appends to the log in memory; an empty line adds just CR LF.
 */
#include "session/activity_log.h"

void logLine(ActivityLog& log, std::string_view line) {
  log.text += line;
  log.text += "\r\n";
}
