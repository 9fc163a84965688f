#include "files/backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/temp_folder.h"
#include "platform/opened_entry.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test; files are named by absolute paths in it, and
// opened as a load opens them.
class Backup : public ::testing::Test {
 protected:
  platform::OpenedEntry opened(std::string_view file, bool keepBytes = true) const {
    platform::OpenedEntry entry;
    std::string bytes;
    EXPECT_FALSE(platform::loadEntry(folder_.name(file), entry, bytes)) << file;
    if (keepBytes) {
      entry.bytes = bytes;
      entry.bytesKept = true;
    }
    return entry;
  }

  TempFolder folder_;
};

// The copy moves in blocks of 1 MiB: small sizes, and sizes around one block
// and across two, with every byte value in them; from the bytes the load
// kept, and copied from the file when it kept none.
constexpr std::size_t kBlock = std::size_t{1} << 20;

TEST_F(Backup, CopiesTheBytesExactly) {
  for (const bool kept : {true, false}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{20000}, kBlock - 1,
                                   kBlock, kBlock + 1, 2 * kBlock + 12345}) {
      std::string bytes(size, '\0');
      // 251 divides no block: each block's bytes differ from the one before.
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
      folder_.write("a.map", bytes);
      fs::remove(folder_.file("a.map.bak"));
      EXPECT_EQ(backupFile(opened("a.map", kept)), BackupOutcome::Copied) << size << kept;
      EXPECT_EQ(folder_.read("a.map.bak"), bytes) << size << kept;
    }
  }
}

// The backup holds the file as it is on disk when the backup runs, not the
// bytes loaded before it changed.
TEST_F(Backup, AFileChangedSinceItsLoadIsCopiedAsItNowIs) {
  folder_.write("a.map", "as loaded");
  const platform::OpenedEntry entry = opened("a.map");
  folder_.write("a.map", "edited meanwhile, and longer");
  EXPECT_EQ(backupFile(entry), BackupOutcome::Copied);
  EXPECT_EQ(folder_.read("a.map.bak"), "edited meanwhile, and longer");
}

TEST_F(Backup, AReadOnlySourceIsCopied) {
  folder_.write("a.pdt", "text");
  fs::permissions(folder_.file("a.pdt"), fs::perms::owner_read);
  EXPECT_EQ(backupFile(opened("a.pdt")), BackupOutcome::Copied);
  EXPECT_EQ(folder_.read("a.pdt.bak"), "text");
  fs::permissions(folder_.file("a.pdt"), fs::perms::owner_all);
}

TEST_F(Backup, AnExistingBackupIsNeverTouched) {
  folder_.write("a.map", "new");
  folder_.write("a.map.bak", "first backup");
  EXPECT_EQ(backupFile(opened("a.map")), BackupOutcome::TargetExists);
  EXPECT_EQ(folder_.read("a.map.bak"), "first backup");
}

TEST_F(Backup, ALinkToAnExistingFileCountsAsABackup) {
  if (!kLinkCases) GTEST_SKIP() << "symbolic links are a POSIX case";
  folder_.write("a.map", "new");
  folder_.write("elsewhere", "kept");
  fs::create_symlink(folder_.file("elsewhere"), folder_.file("a.map.bak"));
  EXPECT_EQ(backupFile(opened("a.map")), BackupOutcome::TargetExists);
  EXPECT_EQ(folder_.read("elsewhere"), "kept");
}

TEST_F(Backup, AFolderWithTheBackupNameFailsAndStaysEmpty) {
  folder_.write("a.map", "map");
  fs::create_directory(folder_.file("a.map.bak"));
  EXPECT_EQ(backupFile(opened("a.map")), BackupOutcome::CopyFailed);
  EXPECT_TRUE(fs::is_directory(folder_.file("a.map.bak")));
  EXPECT_TRUE(fs::is_empty(folder_.file("a.map.bak")));
}

// Nothing is ever written where a planted link points.
TEST_F(Backup, LinksThatWouldBeWrittenThroughFail) {
  if (!kLinkCases) GTEST_SKIP() << "symbolic links are a POSIX case";
  folder_.write("a.map", "map");
  fs::create_symlink(folder_.file("target"), folder_.file("a.map.bak"));
  EXPECT_EQ(backupFile(opened("a.map")), BackupOutcome::CopyFailed);
  EXPECT_FALSE(fs::exists(folder_.file("target")));
  EXPECT_TRUE(fs::is_symlink(folder_.file("a.map.bak")));

  folder_.write("b.map", "map");
  fs::create_directory(folder_.file("sub"));
  fs::create_symlink(folder_.file("sub"), folder_.file("b.map.bak"));
  EXPECT_EQ(backupFile(opened("b.map")), BackupOutcome::CopyFailed);
  EXPECT_TRUE(fs::is_empty(folder_.file("sub")));
}

// The source is opened again for the copy, whatever the load kept: one gone
// since, or a folder put in its place, fails after the tries.
TEST_F(Backup, ASourceThatCannotBeOpenedLeavesNoBackup) {
  folder_.write("gone.map", "map");
  const platform::OpenedEntry gone = opened("gone.map");
  fs::remove(folder_.file("gone.map"));
  EXPECT_EQ(backupFile(gone), BackupOutcome::CopyFailed);
  folder_.write("dir.map", "map");
  const platform::OpenedEntry folder = opened("dir.map");
  fs::remove(folder_.file("dir.map"));
  fs::create_directory(folder_.file("dir.map"));
  EXPECT_EQ(backupFile(folder), BackupOutcome::CopyFailed);
  EXPECT_EQ(folder_.entries(), std::vector<std::string>{"dir.map"});
}

}  // namespace
