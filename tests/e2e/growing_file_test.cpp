// A file that grows after the program took its size, while it is being read:
// the program may stop reading at that size, but then the file is no longer
// the one it read, and the save must leave the newer bytes alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

std::string secondLine(const std::string& text) {
  const std::size_t first = text.find('\n');
  if (first == std::string::npos) return "";
  const std::size_t second = text.find('\n', first + 1);
  return text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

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

}  // namespace
}  // namespace e2e
