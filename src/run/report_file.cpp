/*
 * Builds the run's text report in a small memory buffer and hands the finished file to a viewer.
 * Text from the header, lists and log passes through one routine that fills the buffer and writes
 * it out in blocks, and closing writes the rest. The report must be opened before anything is
 * written and closed before the viewer runs. A failed create, write or close ends in a fatal
 * error.
 */
#include "run/report_file.h"

#include <algorithm>
#include <vector>

#include "platform/process.h"
#include "session/console.h"
#include "session/fatal_error.h"
#include "session/run_state.h"

namespace {

constexpr std::string_view kReportName = "output.txt";

// The fixed texts of the report's input/output errors.
std::string inputOutputText(const platform::SysError& error) {
  switch (error.kind) {
    case platform::ErrorClass::AccessDenied: return "Access denied";
    case platform::ErrorClass::DiskFull: return "Disk Full";
    case platform::ErrorClass::NotFound: return "File not found";
    case platform::ErrorClass::None:
    case platform::ErrorClass::Other: break;
  }
  return error.text;
}

// The buffer is emptied before the error is checked, so a block that failed is not written a
// second time by a later close.
void pushBuffer(ReportFile& report) {
  const platform::SysError error = platform::writeAll(report.file, report.buffer);
  report.buffer.clear();
  if (error) raiseFatal(ErrorKind::InputOutputError, inputOutputText(error));
}

// Holds a reference to the list, so the run's records must outlive the section.
struct ListSection {
  std::string_view prefix;
  const std::vector<std::string>& entries;
  std::string_view suffix;
  int emptyLinesAfter;
};

// The heading carries the entry count between prefix and suffix; an empty list still gets its
// heading, with 0, and its empty lines.
void writeSection(ReportFile& report, const ListSection& section) {
  writeReportLine(report, std::string(section.prefix) + std::to_string(section.entries.size()) +
                              std::string(section.suffix));
  for (const std::string& entry : section.entries) writeReportLine(report, entry);
  for (int i = 0; i < section.emptyLinesAfter; ++i) writeReportLine(report, "");
}

}  // namespace

// Copies as much as fits, then goes round again. With an empty buffer, 300 bytes fill it with 256,
// which are written when the loop finds more to come, and 44 stay behind. Exactly 256 bytes stay
// in the buffer unwritten.
void writeReportText(ReportFile& report, std::string_view text) {
  while (!text.empty()) {
    if (report.buffer.size() == kReportBufferSize) pushBuffer(report);
    const std::size_t take = std::min(text.size(), kReportBufferSize - report.buffer.size());
    report.buffer.append(text.substr(0, take));
    text.remove_prefix(take);
  }
}

void writeReportLine(ReportFile& report, std::string_view text) {
  writeReportText(report, text);
  writeReportText(report, "\r\n");
}

void closeReport(ReportFile& report) {
  if (!report.buffer.empty()) {
    const platform::SysError error = platform::writeAll(report.file, report.buffer);
    report.buffer.clear();
    if (error) {
      // The write's failure is the one the user is told of.
      static_cast<void>(platform::closeFile(report.file));
      raiseFatal(ErrorKind::InputOutputError, inputOutputText(error));
    }
  }
  // Some file systems report a failed write only when the file is closed.
  if (const platform::SysError error = platform::closeFile(report.file)) {
    raiseFatal(ErrorKind::InputOutputError, inputOutputText(error));
  }
}

void openReport(ReportFile& report) {
  // Drops text left from an earlier use, which would otherwise land before the header.
  report.buffer.clear();
  if (const platform::SysError error = platform::createReport(std::string(kReportName), report.file)) {
    raiseFatal(ErrorKind::InputOutputError, inputOutputText(error));
  }
  writeReportLine(report, kSeparator);
  writeReportLine(report, "BERMIFIER REPORT");
  writeReportLine(report, kSeparator);
  writeReportLine(report, "");
}

void writeReportLists(ReportFile& report, const RunState& run) {
  writeReportLine(report, "");
  const ListSection sections[] = {
      {"============= MAPS BERMIFIED: ", run.processedMaps, " ===============", 2},
      {"============= MAPS SKIPPED: ", run.skippedMaps, " ===============", 2},
      {"============= SUBMAPS IGNORED: ", run.ignoredSubmaps, " ===============", 2},
      {"=========== PDT FILES PROCESSED: ", run.pdtFiles, "=====================", 1},
  };
  for (const ListSection& section : sections) writeSection(report, section);
}

void finishReport(ReportFile& report, const ActivityLog& log) {
  writeReportLine(report, kSeparator);
  writeReportLine(report, "FULL ACTIVITY LOG");
  writeReportLine(report, kSeparator);
  writeReportLine(report, log.text);  // the log ends in CR LF: one empty line follows it
  writeReportLine(report, kSeparator);
  writeReportLine(report, "END OF REPORT");
  writeReportLine(report, kSeparator);
  // The viewer reads the file itself, so the tail still in the buffer has to reach it first.
  closeReport(report);

  const platform::ViewerRun viewer = platform::runViewer(std::string(kReportName));
  if (viewer.error) {
    raiseFatal(ErrorKind::ProcessStartError,
               "Failed to execute \"" + viewer.commandLine + "\", error code: " + std::to_string(viewer.error.code));
  }
}
