/*
 * Acts on the outcome of backupFile for processMapFile: a finished copy or a .bak that is already
 * there returns, so the map goes on to be rewritten, while a failed copy ends the run first.
 */
#include "maps/map_backup.h"

#include "files/backup.h"
#include "files/lasting_saves.h"
#include "platform/file_system.h"
#include "session/console.h"
#include "session/run_state.h"
#include "session/verbose_event.h"

void backupMapFile(RunState& run, const platform::OpenedEntry& file) {
  const std::string& name = file.name;
  switch (backupFile(file)) {
    case BackupOutcome::TargetExists:
      verboseEvent(run, "Backup file " + name + ".bak already exists in folder, backup skipped.",
                   "Backup file " + name + ".bak already existed in folder, backup skipped.");
      return;
    case BackupOutcome::Copied:
      verboseEvent(run, "Successfully backed up file " + name);
      return;
    // Here the two texts differ, so they are written separately: only the console one asks for
    // ENTER.
    case BackupOutcome::CopyFailed:
      writeLine("Could not back up file " + name + "! Please check folder permissions. Press ENTER to exit program...");
      logLine(run.log, "Could not back up file " + name + "!");
      // The files saved so far last before the run waits for the user.
      makeSavesLast();
      waitForEnter();
      stopRun();
  }
}
