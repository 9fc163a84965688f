// A folder flush that fails: the renames of the saves in it may not last
// through a power cut. A run never says it finished when that cannot be
// promised; it ends as a failed save does, its files whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/text_helpers.h"
#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

TEST(FolderFlushError, AFailedFlushOfTheSavedFolderEndsTheRunAsAFailedSave) {
  const char* library = std::getenv("BERMIFIER_FAILING_FOLDER_SYNC_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') {
    GTEST_SKIP() << "the flush is made to fail through LD_PRELOAD, for the POSIX build without sanitizers";
  }
  struct Case {
    const char* what;
    std::vector<std::string> switches;
  };
  for (const Case& c : {Case{"a map saved", {}}, Case{"a map backed up and saved", {"/B"}}}) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    scenario.write("a.map", kMainMap);
    const RunResult result =
        scenario.run(c.switches, "\n\n\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_FAILING_FOLDER_SYNC", "1"}});
    EXPECT_EQ(result.status, 217) << result.out << result.err;
    EXPECT_EQ(secondLine(result.err), "FileWriteError: Stream write error");
    // Whatever reached the disk is whole: the old bytes or the new ones.
    EXPECT_NE(scenario.read("a.map"), "");
  }
}

}  // namespace
}  // namespace e2e
