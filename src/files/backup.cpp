#include "files/backup.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/file_system.h"

namespace {

constexpr int kOpenTries = 3;
constexpr auto kRetryWait = std::chrono::milliseconds(10);
// The copy moves in blocks of 1 MiB: few calls for a large map, and few
// extents for the flush that follows.
constexpr std::size_t kBlockSize = 1 << 20;

// Another program may hold the file for a moment; it gets three chances.
// The error is the last try's.
platform::SysError openSource(const std::string& name, platform::FileHandle& source) {
  platform::SysError error;
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    error = platform::openForReading(name, source);
    if (!error) return {};
    std::this_thread::sleep_for(kRetryWait);
  }
  return error;
}

// The copy ends where a read finds the end of the file, not at the size the
// system reported: a size that fell short would leave a backup without the
// file's tail, and a later run would keep it as the original.
platform::SysError copyBlocks(platform::FileHandle& source, platform::FileHandle& target) {
  // Not zeroed: a small file touches only the start of it.
  const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  for (;;) {
    std::size_t got = 0;
    if (platform::SysError error = platform::readSome(source, block.get(), kBlockSize, got)) return error;
    if (got == 0) return {};
    if (platform::SysError error = platform::writeAll(target, std::string_view(block.get(), got))) return error;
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
  if (openSource(name, source)) return BackupOutcome::CopyFailed;
  // The copy gets the backup name only once it is whole and on disk, so no
  // kill, limit or power cut leaves a partial copy that a later run would
  // take for the original.
  platform::TemporaryFile copy;
  if (platform::createTemporaryBeside(backupName, copy)) return BackupOutcome::CopyFailed;
  if (copyBlocks(source, copy.file)) return BackupOutcome::CopyFailed;
  if (platform::placeTemporary(copy, backupName)) return BackupOutcome::CopyFailed;
  return BackupOutcome::Copied;
}
