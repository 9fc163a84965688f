// Standard streams as odd callers leave them: closed, or readable only with
// an error. Nothing the run writes lands in a file of the folder, no key is
// read from one, and a failed read is an error, never the end of the input.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/text_helpers.h"
#include "harness.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kClosed = -1;

struct StreamsRun {
  int status = -1;
  std::string out, err;
};

// The program in the scenario's folder with standard input read from
// `input` (a path; kClosed leaves it closed) and descriptor `closed` (0, 1,
// 2 or kClosed for none) closed.
StreamsRun runWithStreams(const Scenario& scenario, const std::vector<std::string>& arguments,
                          const fs::path& input, int closed) {
  const fs::path root = scenario.folder().parent_path();
  const fs::path out = root / "streams-out", err = root / "streams-err";
  std::vector<std::string> command = commandFor(arguments);
  std::vector<std::string> environment = environmentWith({});
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outFd < 0 || errFd < 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    for (const int fd : {in, outFd, errFd}) ::close(fd);
    if (closed != kClosed) ::close(closed);
    execIn(scenario.folder(), std::move(command), std::move(environment));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  StreamsRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = withLfLineEnds(readFile(out));
  run.err = withLfLineEnds(readFile(err));
  return run;
}

// A run that opens the report, waits at a prompt, asks about a map and ends
// with a fatal error when its input has run out: each stream has its turn.
// With one of them closed, the report, the map and what the other streams
// show are those of a run with all three open.
TEST(ClosedStandardStreams, NothingLandsInTheReportAndNoKeyIsReadFromIt) {
  for (const int closed : {0, 1, 2}) {
    // Wine's own start opens a folder into a closed descriptor 0 before the
    // program runs: the Windows build sees a folder as its input there.
    if (closed == 0 && testingWindowsBuild()) continue;
    SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
    Scenario open, withClosed;
    for (const Scenario* scenario : {&open, &withClosed}) scenario->write("a.map", kMapWithSection);
    const StreamsRun expected = runWithStreams(open, {"/L"}, "/dev/null", kClosed);
    ASSERT_EQ(expected.status, 217) << expected.err;
    ASSERT_EQ(secondLine(expected.err), "InputOutputError: Console input ended");
    const StreamsRun run = runWithStreams(withClosed, {"/L"}, "/dev/null", closed);
    EXPECT_EQ(run.status, expected.status) << run.err;
    EXPECT_EQ(withClosed.files(), open.files()) << "the report holds:\n" << withClosed.read("output.txt");
    if (closed != 1) {
      EXPECT_EQ(run.out, expected.out);
    }
    if (closed != 2) {
      EXPECT_EQ(run.err, expected.err);
    }
  }
}

// A standard input that fails every read (here a folder: EISDIR, or for
// the Windows build the error Wine maps it to) ends the run with the
// system's reason; taken for the end of the input, it would have let a run
// with no keys at all finish as if the user had pressed them.
TEST(ConsoleReadError, IsAnInputOutputErrorWithTheSystemsReason) {
  const struct {
    const char* where;
    std::string map;  // empty for no map
  } cases[] = {
      {"in an empty folder", ""},
      {"with a map to ask about", std::string(kMapWithSection)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Scenario scenario;
    if (!c.map.empty()) scenario.write("a.map", c.map);
    const StreamsRun run = runWithStreams(scenario, {}, scenario.folder(), kClosed);
    EXPECT_EQ(run.status, 217) << run.out;
    const std::string reason = testingWindowsBuild() ? "Invalid function." : std::strerror(EISDIR);
    EXPECT_EQ(secondLine(run.err), "InputOutputError: " + reason) << run.err;
    if (!c.map.empty()) {
      EXPECT_EQ(scenario.read("a.map"), c.map);
    }
  }
}

}  // namespace
}  // namespace e2e
