#include <new>
#include <string>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/refusal_reasons.h"
#include "platform/stack_trace.h"
#include "platform/start_folder.h"
#include "platform/terminal_text.h"
#include "run/run_driver.h"
#include "session/console.h"
#include "session/fatal_error.h"

namespace {

constexpr int kFatalExitStatus = 217;

int reportFatal(const FatalError& error) {
  platform::restoreConsole();
  // The message may name a file of the folder.
  if (platform::masksControlCharacters(platform::ConsoleStream::Error)) {
    FatalError shown = error;
    shown.message = platform::maskControlCharacters(error.message);
    platform::writeErrorStream(formatFatalReport(shown, platform::consoleLineEnd()));
  } else {
    platform::writeErrorStream(formatFatalReport(error, platform::consoleLineEnd()));
  }
  return kFatalExitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startConsole();
  int status = 0;
  try {
    // A run anywhere but where the user started it would rewrite other files.
    std::string workingFolder;
    if (platform::startedInAnotherFolder(workingFolder)) {
      raiseFatal(ErrorKind::FileOpenError,
                 "Unable to open file \"" + workingFolder + "\": " + platform::reason::kNotTheStartFolder);
    }
    status = runBermifier(platform::commandLineArguments(argc, argv));
  } catch (const RunStopped&) {
    status = 0;
  } catch (const FatalError& error) {
    status = reportFatal(error);
  } catch (const std::bad_alloc&) {
    // Ends like every other error: the file in hand untouched, the terminal restored.
    status = reportFatal(FatalError{ErrorKind::OutOfMemoryError, "Out of memory", platform::captureStack(0)});
  }
  // However the run ended, what it saved lasts; a run that would end well
  // ends as a failed save does when that cannot be promised.
  if (platform::flushSavedFolders() && status == 0) {
    status = reportFatal(FatalError{ErrorKind::FileWriteError, "Stream write error", platform::captureStack(0)});
  }
  platform::restoreConsole();
  return status;
}
