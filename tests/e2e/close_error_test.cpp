// A close that fails: some file systems tell of a failed read or write only
// when the file is closed. A map or parameter file whose read ended so is not
// taken as read, and a report whose close failed is not shown as written.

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

struct FailingClose {
  const char* file;  // the one whose close fails
  std::vector<std::string> switches;
  std::string error;  // the second line of the fatal error report
  bool saved;         // the map or parameter file was saved before the failure
};

TEST(CloseError, AFailedCloseEndsTheRunWithTheSystemsReason) {
  const char* library = std::getenv("BERMIFIER_FAILING_CLOSE_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') {
    GTEST_SKIP() << "the close is made to fail through LD_PRELOAD, for the POSIX build without sanitizers";
  }
  const FailingClose cases[] = {
      {"a.map", {}, "FileOpenError: Unable to open file \".\\a.map\": Input/output error", false},
      {"a.pdt", {}, "FileOpenError: Unable to open file \".\\a.pdt\": Input/output error", false},
      {"output.txt", {"/L"}, "InputOutputError: Input/output error", true},
  };
  for (const FailingClose& failing : cases) {
    SCOPED_TRACE(failing.file);
    Scenario scenario;
    scenario.write("a.map", kMainMap);
    scenario.write("a.pdt", pdtText());
    const RunResult result =
        scenario.run(failing.switches, "\n\n\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_FAILING_CLOSE", failing.file}});
    EXPECT_EQ(result.status, 217) << result.out << result.err;
    EXPECT_EQ(secondLine(result.err), failing.error);
    EXPECT_EQ(scenario.read("a.pdt") == pdtText(), !failing.saved);
    if (!failing.saved && std::string(failing.file) == "a.map") {
      EXPECT_EQ(scenario.read("a.map"), kMainMap);
    }
  }
}

}  // namespace
}  // namespace e2e
