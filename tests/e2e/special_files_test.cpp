// Entries of a downloaded folder that are no regular files: refused with the
// system's reason, never read from or waited on.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

// A FIFO with no writer would hold a run that opened it for reading forever.
TEST(SpecialFiles, APlantedFifoIsAFileOpenErrorWithoutAWait) {
  for (const char* name : {"a.map", "p.pdt"}) {
    Scenario scenario;
    ASSERT_EQ(::mkfifo(scenario.path(name).c_str(), 0644), 0);
    const RunResult result = scenario.run({"/B"}, "\n\n");
    EXPECT_EQ(result.status, 217) << name;
    EXPECT_NE(result.err.find("\nFileOpenError: Unable to open file \".\\" + std::string(name) + "\": " +
                              systemErrorText(SystemError::NotRegularFile) + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(scenario.exists(std::string(name) + ".bak")) << name;
  }
}

}  // namespace
}  // namespace e2e
