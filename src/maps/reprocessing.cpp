#include "maps/reprocessing.h"

#include "files/lasting_saves.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "session/console.h"
#include "session/run_state.h"
#include "session/verbose_event.h"

namespace {

bool isAnswer(int key) { return key == 'Y' || key == 'N' || key == 'A' || key == 'E' || key == 'X'; }

// The key, upper-cased. Any other key, the 0 before an extended code
// included, only ends a line; the extended code is then tested on its own.
int askUntilAnswered(const std::string& name) {
  // The maps saved so far last before the run waits for the user.
  makeSavesLast();
  writeLine("");
  writeLine("Warning: map file \"" + name + "\" already contains embankments!");
  writePrompt("Bermify map anyway (Y)es / (N)o / non(E) / (A)ll) / E(x)it?");
  writeLine("");
  for (;;) {
    const int key = platform::asciiUpper(readKey());
    writeLine("");
    if (isAnswer(key)) return key;
  }
}

}  // namespace

bool decideReprocessing(RunState& run, const std::string& name) {
  bool process = false;
  switch (run.embankmentAnswer) {
    case EmbankmentAnswer::None: process = false; break;
    case EmbankmentAnswer::All: process = true; break;
    case EmbankmentAnswer::Empty:
      switch (askUntilAnswered(name)) {
        case 'Y': process = true; break;
        case 'N': process = false; break;
        case 'A':
          process = true;
          run.embankmentAnswer = EmbankmentAnswer::All;
          break;
        case 'E':
          process = false;
          run.embankmentAnswer = EmbankmentAnswer::None;
          break;
        default:  // 'X'
          writeLine("Press ENTER to end program...");
          waitForEnter();
          stopRun();
      }
      break;
  }
  const std::string message = process
                                  ? "Map file \"" + name + "\" already contained embankments but was processed anyway."
                                  : "Map file \"" + name + "\" already contained embankments and was skipped.";
  if (!process) run.skippedMaps.push_back(name);
  verboseEvent(run, message);
  return process;
}
