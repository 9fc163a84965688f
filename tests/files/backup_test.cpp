#include "files/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kLinkCases = false;  // symbolic links are a POSIX case
#else
constexpr bool kLinkCases = true;
#endif

// A fresh folder per test; files are named by absolute paths in it.
class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("bermifier-backup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string name(std::string_view file) const { return (folder_ / std::string(file)).string(); }
  void write(std::string_view file, std::string_view bytes) const {
    std::ofstream(folder_ / std::string(file), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view file) const {
    std::ifstream in(folder_ / std::string(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder_)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }
  fs::path folder_;
};

// Sizes around the 4096-byte block, with every byte value in them.
TEST_F(Backup, CopiesTheBytesExactly) {
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 12288u, 20000u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
    write("a.map", bytes);
    fs::remove(folder_ / "a.map.bak");
    EXPECT_EQ(backupFile(name("a.map")), BackupOutcome::Copied) << size;
    EXPECT_EQ(read("a.map.bak"), bytes) << size;
  }
}

TEST_F(Backup, AReadOnlySourceIsCopied) {
  write("a.pdt", "text");
  fs::permissions(folder_ / "a.pdt", fs::perms::owner_read);
  EXPECT_EQ(backupFile(name("a.pdt")), BackupOutcome::Copied);
  EXPECT_EQ(read("a.pdt.bak"), "text");
  fs::permissions(folder_ / "a.pdt", fs::perms::owner_all);
}

TEST_F(Backup, AnExistingBackupIsNeverTouched) {
  write("a.map", "new");
  write("a.map.bak", "first backup");
  EXPECT_EQ(backupFile(name("a.map")), BackupOutcome::TargetExists);
  EXPECT_EQ(read("a.map.bak"), "first backup");
}

TEST_F(Backup, ALinkToAnExistingFileCountsAsABackup) {
  if (!kLinkCases) GTEST_SKIP() << "symbolic links are a POSIX case";
  write("a.map", "new");
  write("elsewhere", "kept");
  fs::create_symlink(folder_ / "elsewhere", folder_ / "a.map.bak");
  EXPECT_EQ(backupFile(name("a.map")), BackupOutcome::TargetExists);
  EXPECT_EQ(read("elsewhere"), "kept");
}

TEST_F(Backup, AFolderWithTheBackupNameFailsAndStaysEmpty) {
  write("a.map", "map");
  fs::create_directory(folder_ / "a.map.bak");
  EXPECT_EQ(backupFile(name("a.map")), BackupOutcome::CopyFailed);
  EXPECT_TRUE(fs::is_directory(folder_ / "a.map.bak"));
  EXPECT_TRUE(fs::is_empty(folder_ / "a.map.bak"));
}

// Nothing is ever written where a planted link points.
TEST_F(Backup, LinksThatWouldBeWrittenThroughFail) {
  if (!kLinkCases) GTEST_SKIP() << "symbolic links are a POSIX case";
  write("a.map", "map");
  fs::create_symlink(folder_ / "target", folder_ / "a.map.bak");
  EXPECT_EQ(backupFile(name("a.map")), BackupOutcome::CopyFailed);
  EXPECT_FALSE(fs::exists(folder_ / "target"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "a.map.bak"));

  write("b.map", "map");
  fs::create_directory(folder_ / "sub");
  fs::create_symlink(folder_ / "sub", folder_ / "b.map.bak");
  EXPECT_EQ(backupFile(name("b.map")), BackupOutcome::CopyFailed);
  EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
}

TEST_F(Backup, ASourceThatCannotBeOpenedLeavesNoBackup) {
  EXPECT_EQ(backupFile(name("gone.map")), BackupOutcome::CopyFailed);
  fs::create_directory(folder_ / "dir.map");
  EXPECT_EQ(backupFile(name("dir.map")), BackupOutcome::CopyFailed);
  EXPECT_EQ(entries(), std::vector<std::string>{"dir.map"});
}

}  // namespace
