#include "files/backup.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/file_system.h"
#include "session/console.h"
#include "session/run_state.h"
#include "session/verbose_event.h"

namespace {

constexpr int kOpenTries = 3;
constexpr auto kRetryWait = std::chrono::milliseconds(10);
// Large blocks: a large map copied a page at a time took a third longer to
// back up than one copied in large pieces (more calls, and a slower flush).
constexpr std::size_t kBlockSize = 1 << 20;

// Another program may hold the file for a moment; it gets three chances.
bool openSource(const std::string& name, platform::FileHandle& source) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (!platform::openForReading(name, source)) return true;
    std::this_thread::sleep_for(kRetryWait);
  }
  return false;
}

// The copy ends where a read finds the end of the file, not at the size the
// system reported: a size that fell short would leave a backup without the
// file's tail, and a later run would keep it as the original.
bool copyBlocks(platform::FileHandle& source, platform::FileHandle& target) {
  // Not zeroed: a small file touches only the start of it.
  const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  for (;;) {
    std::size_t got = 0;
    if (platform::readSome(source, block.get(), kBlockSize, got)) return false;
    if (got == 0) return true;
    if (platform::writeAll(target, std::string_view(block.get(), got))) return false;
  }
}

}  // namespace

bool backupTargetExists(const std::string& name) {
  // A folder of that name is no backup; placing the copy fails on it. When
  // the system cannot tell, placing the copy decides.
  platform::EntryKind existing = platform::EntryKind::Missing;
  if (platform::entryKind(name + ".bak", existing)) return false;
  return existing != platform::EntryKind::Missing && existing != platform::EntryKind::Folder;
}

BackupOutcome backupFile(const std::string& name) {
  const std::string backupName = name + ".bak";
  if (backupTargetExists(name)) return BackupOutcome::TargetExists;

  platform::FileHandle source;
  if (!openSource(name, source)) return BackupOutcome::CopyFailed;
  // The copy gets the backup name only once it is whole and on disk, so no
  // kill, limit or power cut leaves a partial copy that a later run would
  // take for the original.
  platform::TemporaryFile copy;
  if (platform::createTemporaryBeside(backupName, copy)) return BackupOutcome::CopyFailed;
  if (!copyBlocks(source, copy.file)) return BackupOutcome::CopyFailed;
  if (platform::placeTemporary(copy, backupName)) return BackupOutcome::CopyFailed;
  return BackupOutcome::Copied;
}

void backupMapFile(RunState& run, const std::string& name) {
  switch (backupFile(name)) {
    case BackupOutcome::TargetExists:
      verboseEvent(run, "Backup file " + name + ".bak already exists in folder, backup skipped.",
                   "Backup file " + name + ".bak already existed in folder, backup skipped.");
      return;
    case BackupOutcome::Copied:
      verboseEvent(run, "Successfully backed up file " + name);
      return;
    case BackupOutcome::CopyFailed:
      writeLine("Could not back up file " + name + "! Please check folder permissions. Press ENTER to exit program...");
      logLine(run.log, "Could not back up file " + name + "!");
      waitForEnter();
      stopRun();
  }
}

void backupPdtFile(RunState& run, const std::string& name) {
  switch (backupFile(name)) {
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
    case BackupOutcome::CopyFailed:
      writeLine("Warning: Could not back up file " + name + "!");
      logLine(run.log, "Could not back up file " + name + "!");
      waitForEnter();
      return;
  }
}
