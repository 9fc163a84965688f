/*
 * Sends one event to the log, and to the console too when verbose is on.
 */
#include "session/verbose_event.h"

#include "session/console.h"

void verboseEvent(RunState& run, std::string_view text) { verboseEvent(run, text, text); }

void verboseEvent(RunState& run, std::string_view shown, std::string_view logged) {
  if (run.options.verbose) writeLine(shown);
  logLine(run.log, logged);
}
