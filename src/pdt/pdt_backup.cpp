/*
 * Shows and logs the outcome of backupFile and returns to patchPdtFile in each case, so the patch
 * and the save follow whether or not a copy was made.
 */
#include "pdt/pdt_backup.h"

#include "files/backup.h"
#include "files/lasting_saves.h"
#include "platform/file_system.h"
#include "session/console.h"
#include "session/run_state.h"

void backupPdtFile(RunState& run, const platform::OpenedEntry& file) {
  const std::string& name = file.name;
  switch (backupFile(file)) {
    case BackupOutcome::TargetExists:
      writeLine("Backup file " + name + ".bak already exists in folder, backup skipped.");
      logLine(run.log, "Backup file " + name + ".bak already existed in folder, backup skipped.");
      return;
    case BackupOutcome::Copied: {
      const std::string text = "Successfully backed up file " + name + " to " + name + ".bak.";
      writeLine(text);
      logLine(run.log, text);
      return;
    }
    // The pause comes before the file is patched, while its contents on disk are still the old
    // ones.
    case BackupOutcome::CopyFailed:
      writeLine("Warning: Could not back up file " + name + "!");
      logLine(run.log, "Could not back up file " + name + "!");
      // The files saved so far last before the run waits for the user.
      makeSavesLast();
      waitForEnter();
      return;
  }
}
