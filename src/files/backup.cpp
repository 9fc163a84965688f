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
// The error is the last try's; `now` is the stamp the source has.
platform::SysError openSource(const platform::OpenedEntry& file, platform::FileHandle& source,
                              platform::FileStamp& now) {
  platform::SysError error;
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    error = platform::reopenEntry(file, source, now);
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

// A folder of that name is no backup; placing the copy fails on it. When
// the system cannot tell, placing the copy decides.
bool countsAsBackup(const platform::SysError& error, platform::EntryKind existing) {
  return !error && existing != platform::EntryKind::Missing && existing != platform::EntryKind::Folder;
}

}  // namespace

bool backupTargetExists(const std::string& name) {
  platform::EntryKind existing = platform::EntryKind::Missing;
  const platform::SysError error = platform::entryKind(name + ".bak", existing);
  return countsAsBackup(error, existing);
}

bool backupTargetExists(const platform::OpenedEntry& file) {
  platform::EntryKind existing = platform::EntryKind::Missing;
  const platform::SysError error = platform::entryKindBeside(file, ".bak", existing);
  return countsAsBackup(error, existing);
}

BackupOutcome backupFile(const platform::OpenedEntry& file) {
  if (backupTargetExists(file)) return BackupOutcome::TargetExists;

  platform::FileHandle source;
  platform::FileStamp now;
  if (openSource(file, source, now)) return BackupOutcome::CopyFailed;
  // The copy gets the backup name only once it is whole and on disk, so no
  // kill, limit or power cut leaves a partial copy that a later run would
  // take for the original.
  platform::TemporaryFile copy;
  if (platform::createTemporaryBeside(file, copy)) return BackupOutcome::CopyFailed;
  // A file as it was loaded holds the bytes the load kept; one changed since
  // is copied as it now is.
  const bool asLoaded = file.bytesKept && now == file.stamp && file.bytes.size() == file.stamp.size;
  if (asLoaded ? platform::writeAll(copy.file, file.bytes) : copyBlocks(source, copy.file)) {
    return BackupOutcome::CopyFailed;
  }
  if (platform::placeTemporaryBeside(copy, file, ".bak")) return BackupOutcome::CopyFailed;
  return BackupOutcome::Copied;
}
