#include "platform/command_line.h"
#include "platform/console.h"
#include "run/console.h"
#include "run/fatal_error.h"
#include "run/run_driver.h"

namespace {
constexpr int kFatalExitStatus = 217;
}

int main(int argc, char** argv) {
  platform::startConsole();
  int status = 0;
  try {
    status = runBermifier(platform::commandLineArguments(argc, argv));
  } catch (const RunStopped&) {
    status = 0;
  } catch (const FatalError& error) {
    platform::restoreConsole();
    platform::writeErrorStream(formatFatalReport(error, platform::consoleLineEnd()));
    status = kFatalExitStatus;
  }
  platform::restoreConsole();
  return status;
}
