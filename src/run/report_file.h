#pragma once
// The plain-text report "output.txt": the result lists and the activity log,
// opened in the viewer at the end of a run.

#include <string>
#include <string_view>

#include "platform/file_system.h"

struct ActivityLog;
struct RunState;

// Written through a 256-byte buffer that only a full buffer with more to come,
// or the close, pushes to the file. Nothing else flushes it: a run that ends
// early loses what the buffer holds.
struct ReportFile {
  platform::FileHandle file;
  std::string buffer;
};

inline constexpr std::size_t kReportBufferSize = 256;

// Creates or empties the report and writes its header. Fails with
// InputOutputError ("Access denied" for a file that may not be written).
void openReport(ReportFile& report);
void writeReportLists(ReportFile& report, const RunState& run);
// Writes the activity log, closes the report, then runs the viewer on it and
// waits until it ends; fails with ProcessStartError if it cannot.
void finishReport(ReportFile& report, const ActivityLog& log);

// The buffered writes everything above goes through.
void writeReportText(ReportFile& report, std::string_view text);
void writeReportLine(ReportFile& report, std::string_view text);
void closeReport(ReportFile& report);
