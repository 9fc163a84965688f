// A file whose size is not what the program was told: one that grows after
// the program took its size is no longer the one it read, and the save must
// leave the newer bytes alone; one whose size is reported short is still
// read, backed up and saved whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "fixtures/text_helpers.h"
#include "sample_files.h"

namespace e2e {
namespace {

struct Growing {
  const char* name;
  std::string bytes;
  std::vector<std::string> switches;
  bool backedUp;  // the backup, made after the growth, copies the grown file whole
};

TEST(GrowingFile, AFileThatGrowsWhileItIsReadKeepsItsNewerBytes) {
  const char* library = std::getenv("BERMIFIER_GROW_ON_READ_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') {
    GTEST_SKIP() << "the growth is made through LD_PRELOAD, for the POSIX build without sanitizers";
  }
  const Growing cases[] = {
      {"a.map", std::string(kMainMap), {}, false},
      {"a.map", std::string(kMainMap), {"/B"}, true},
      {"a.pdt", pdtText(), {}, false},
      {"a.pdt", pdtText(), {"/B"}, true},
  };
  for (const Growing& growing : cases) {
    SCOPED_TRACE(std::string(growing.name) + (growing.switches.empty() ? "" : " /B"));
    Scenario scenario;
    scenario.write(growing.name, growing.bytes);
    const RunResult result =
        scenario.run(growing.switches, "\n\n\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_GROW_ON_READ", growing.name}});
    const std::string grown = growing.bytes + "grown\r\n";
    EXPECT_EQ(result.status, 217) << result.out << result.err;
    EXPECT_EQ(secondLine(result.err),
              "FileCreateError: Unable to create file \".\\" + std::string(growing.name) +
                  "\": File changed since it was read");
    EXPECT_EQ(scenario.read(growing.name), grown);
    const std::string backup = std::string(growing.name) + ".bak";
    EXPECT_EQ(scenario.exists(backup), growing.backedUp);
    if (growing.backedUp) {
      EXPECT_EQ(scenario.read(backup), grown);
    }
  }
}

TEST(GrowingFile, AFileWhoseSizeIsReportedShortIsReadToItsEnd) {
  const char* library = std::getenv("BERMIFIER_SHORT_SIZE_LIBRARY");
  if (testingWindowsBuild() || underAddressSanitizer() || library == nullptr || *library == '\0') {
    GTEST_SKIP() << "the size is shortened through LD_PRELOAD, for the POSIX build without sanitizers";
  }
  const Growing cases[] = {
      {"a.map", std::string(kMainMap), {"/B"}, true},
      {"a.pdt", pdtText(), {"/B"}, true},
  };
  for (const Growing& file : cases) {
    SCOPED_TRACE(file.name);
    Scenario reference;
    reference.write(file.name, file.bytes);
    const RunResult expected = reference.run(file.switches, "\n\n\n\n");
    ASSERT_EQ(expected.status, 0) << expected.err;

    Scenario scenario;
    scenario.write(file.name, file.bytes);
    const RunResult result =
        scenario.run(file.switches, "\n\n\n\n", {{"LD_PRELOAD", library}, {"BERMIFIER_SHORT_SIZE", file.name}});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(scenario.read(file.name), reference.read(file.name));
    EXPECT_EQ(scenario.read(std::string(file.name) + ".bak"), file.bytes);
  }
}

}  // namespace
}  // namespace e2e
