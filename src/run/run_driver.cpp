/*
 * Drives a run from start to end: switches, folder scan, maps, PDT files, then the closing prompt.
 * One run record passes through the phases, which read the scanned names from it and add to its
 * log. The report, when asked for, is opened before the first map is processed, so one that cannot
 * be created ends the run before then.
 */
#include "run/run_driver.h"

#include "files/folder_scan.h"
#include "files/lasting_saves.h"
#include "maps/map_file.h"
#include "pdt/pdt_patch.h"
#include "platform/file_system.h"
#include "platform/leftover_temporaries.h"
#include "platform/memory.h"
#include "run/report_file.h"
#include "session/console.h"
#include "session/run_state.h"

namespace {

void writeBanner() {
  writeLine(kSeparator);
  writeLine("Platoonix Map Bermifier -- v1.0 by Brulvane");
  writeLine(kSeparator);
  writeLine("");
  writeLine("Searching for .map files in folder...");
}

void runMapsPhase(RunState& run) {
  const std::size_t mapCount = run.mapFiles.size();
  // With no maps the phase still waits for ENTER and returns normally, so the PDT phase follows.
  if (mapCount == 0) {
    writePrompt("No maps (.map) found in folder! Press ENTER to process .PDT files...");
    logLine(run.log, "No .map files found in folder.");
    waitForEnter();
    return;
  }
  writeLine("");
  writePrompt(std::to_string(mapCount) + " maps found! Press ENTER to begin processing...");
  writeLine("");
  waitForEnter();
  logLine(run.log, std::to_string(mapCount) + " maps found!");
  // The remembered answer starts empty here and then carries over from map to map.
  run.embankmentAnswer = EmbankmentAnswer::Empty;
  platform::keepFreedMemory();
  for (const std::string& name : run.mapFiles) processMapFile(run, name);
  // Every map of the phase lasts before the run says so.
  makeSavesLast();
}

void runPdtPhase(RunState& run) {
  const std::size_t pdtCount = run.pdtFiles.size();
  if (pdtCount == 0) {
    writePrompt("No PDT files found in folder! Press ENTER to finish...");
    logLine(run.log, "No .pdt files found in folder.");
    waitForEnter();
    return;
  }
  writeLine("");
  writePrompt(std::to_string(pdtCount) + " PDT files found in folder! Press ENTER to begin processing...");
  waitForEnter();
  logLine(run.log, std::to_string(pdtCount) + " .pdt files found in folder.");
  for (const std::string& name : run.pdtFiles) patchPdtFile(run, name);
  // Comes before the lists are written and the closing message is shown, so a failure raised here
  // stops both.
  makeSavesLast();
}

}  // namespace

int runBermifier(const std::vector<std::string>& arguments) {
  RunState run;
  run.options = readSwitches(arguments);

  writeBanner();
  // Runs before the scans, so the name lists are taken from the folder after the removal.
  platform::removeLeftoverTemporaries();
  run.mapFiles = scanFolder(".", "*.map");
  run.pdtFiles = scanFolder(".", "*.pdt");
  ReportFile report;
  if (run.options.report) openReport(report);

  runMapsPhase(run);

  writeLine("");
  // A prompt does not end its line, so the next text continues it; with no maps, the phase has
  // already said so.
  if (!run.mapFiles.empty()) writePrompt("All .map files considered. ");
  writeLine("Checking for .pdt files...");
  writeLine("");

  runPdtPhase(run);
  if (run.options.report) writeReportLists(report, run);

  writeLine("");
  writeLine(kSeparator);
  writeLine("Finished processing files. Press ENTER to exit...");
  writeLine(kSeparator);
  waitForEnter();
  // Comes after the last ENTER, because it opens the viewer and waits for it.
  if (run.options.report) finishReport(report, run.log);
  return 0;
}
