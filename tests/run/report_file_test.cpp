#include "run/report_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fixtures/temp_folder.h"
#include "session/run_state.h"

namespace {

// The report is always "output.txt" in the working folder: each test runs in
// a fresh one.
class Report : public ::testing::Test {
 protected:
  void TearDown() override { closeReport(report_); }
  std::string onDisk() const { return folder_.read("output.txt"); }

  TempFolder folder_{/*enter=*/true};
  ReportFile report_;
};

constexpr std::string_view kHeader =
    "======================================================\r\nBERMIFIER REPORT\r\n"
    "======================================================\r\n\r\n";

// Bytes reach the file only when the buffer is full and more is to be
// added, or at the close: never at a line end, never at exactly 256 bytes.
TEST_F(Report, TheBufferIsPushedOnlyWhenFullAndMoreComes) {
  openReport(report_);
  EXPECT_EQ(onDisk(), "");
  writeReportText(report_, std::string(kReportBufferSize - kHeader.size() - 2, 'a'));
  writeReportLine(report_, "");
  EXPECT_EQ(onDisk(), "") << "a full buffer stays while nothing more comes";
  writeReportText(report_, "b");
  EXPECT_EQ(onDisk().size(), kReportBufferSize);
  writeReportText(report_, std::string(3 * kReportBufferSize, 'c'));
  EXPECT_EQ(onDisk().size(), 4 * kReportBufferSize);
  closeReport(report_);
  const std::string all = onDisk();
  EXPECT_EQ(all.size(), 4 * kReportBufferSize + 1);
  EXPECT_EQ(all.substr(0, kHeader.size()), kHeader);
  EXPECT_EQ(all.substr(kReportBufferSize - 3), "a\r\nb" + std::string(3 * kReportBufferSize, 'c'));
}

TEST_F(Report, AnOlderReportIsEmptiedWhenOpened) {
  std::ofstream("output.txt") << "older report";
  openReport(report_);
  EXPECT_EQ(onDisk(), "");
}

// Counts of ten and more lengthen the title and nothing is padded; entries
// keep their order and their folder prefix.
TEST_F(Report, ListSections) {
  RunState run;
  for (int i = 0; i < 10; ++i) run.processedMaps.push_back(".\\m" + std::to_string(i) + ".map");
  run.ignoredSubmaps = {".\\sub.map"};
  run.pdtFiles = {".\\z.pdt", ".\\a.pdt"};
  openReport(report_);
  writeReportLists(report_, run);
  closeReport(report_);
  std::string expected(kHeader);
  expected += "\r\n============= MAPS BERMIFIED: 10 ===============\r\n";
  for (int i = 0; i < 10; ++i) expected += ".\\m" + std::to_string(i) + ".map\r\n";
  expected +=
      "\r\n\r\n============= MAPS SKIPPED: 0 ===============\r\n\r\n\r\n"
      "============= SUBMAPS IGNORED: 1 ===============\r\n.\\sub.map\r\n\r\n\r\n"
      "=========== PDT FILES PROCESSED: 2=====================\r\n.\\z.pdt\r\n.\\a.pdt\r\n\r\n";
  EXPECT_EQ(onDisk(), expected);
}

}  // namespace
