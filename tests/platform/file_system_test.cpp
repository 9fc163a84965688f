// The file operations of the platform layer, run by each build on its own
// system (the Windows build under Wine).

#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("bermifier-platform-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(folder_)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(folder_);
  }

  // Names are UTF-8 on every platform.
  fs::path file(std::string_view name) const { return folder_ / fs::path(std::u8string(name.begin(), name.end())); }
  std::string name(std::string_view file) const {
    const std::u8string text = this->file(file).u8string();
    return std::string(text.begin(), text.end());
  }
  void write(std::string_view file, std::string_view bytes) const {
    std::ofstream(this->file(file), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view file) const {
    std::ifstream in(this->file(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void makeReadOnly(std::string_view file) const {
    fs::permissions(this->file(file), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::u8string text = entry.path().filename().u8string();
      all.emplace_back(text.begin(), text.end());
    }
    std::sort(all.begin(), all.end());
    return all;
  }

  fs::path folder_;
};

// Every byte value, a name outside ASCII, and nothing left beside the target.
TEST_F(PlatformFiles, ReplaceWritesTheBytesAndLeavesOnlyTheTarget) {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i);
  for (const char* target : {"a.map", "\xc3\xa9t\xc3\xa9.map"}) {
    write(target, "older and longer content");
    ASSERT_FALSE(replaceFileContents(name(target), bytes)) << target;
    std::string back;
    EXPECT_FALSE(readWholeFile(name(target), back)) << target;
    EXPECT_EQ(back, bytes) << target;
  }
  ASSERT_FALSE(replaceFileContents(name("new.pdt"), "made"));
  EXPECT_EQ(read("new.pdt"), "made");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.map", "new.pdt", "\xc3\xa9t\xc3\xa9.map"}));
}

// Pieces of every size around the sizes an implementation may gather them in.
TEST_F(PlatformFiles, ReplaceFromPiecesWritesThemInOrder) {
  std::vector<std::string> texts;
  for (const std::size_t size : {0u, 1u, 2u, 4095u, 4096u, 65535u, 65536u, 65537u, 3u, 0u, 200000u, 7u}) {
    texts.emplace_back(size, static_cast<char>('a' + texts.size()));
  }
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& text : texts) whole += text;
  write("a.map", "old");
  ASSERT_FALSE(replaceFileContents(name("a.map"), std::span<const std::string_view>(pieces)));
  EXPECT_TRUE(read("a.map") == whole);
  ASSERT_FALSE(replaceFileContents(name("a.map"), std::span<const std::string_view>()));
  EXPECT_EQ(read("a.map"), "");
}

TEST_F(PlatformFiles, ReplaceRefusesWhatMayNotBeWrittenAtTheCreateStep) {
  write("locked.map", "kept");
  makeReadOnly("locked.map");
  fs::create_directory(file("folder.map"));
  for (const char* target : {"locked.map", "folder.map"}) {
    const auto failure = replaceFileContents(name(target), "new bytes");
    ASSERT_TRUE(failure) << target;
    EXPECT_EQ(failure->step, SaveStep::Create) << target;
    EXPECT_FALSE(failure->error.text.empty()) << target;
  }
  EXPECT_EQ(read("locked.map"), "kept");
  EXPECT_TRUE(fs::is_empty(file("folder.map")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder.map", "locked.map"}));  // no temporary left
}

// The system's own text, one line, and the class the callers act on.
TEST_F(PlatformFiles, AMissingFileIsNotFoundWithTheSystemsText) {
  std::string bytes = "untouched";
  const SysError error = readWholeFile(name("missing.map"), bytes);
  EXPECT_EQ(error.kind, ErrorClass::NotFound);
  EXPECT_NE(error.code, 0);
  ASSERT_FALSE(error.text.empty());
  EXPECT_LE(error.text.size(), 255u);
  EXPECT_EQ(error.text.find_first_of("\r\n"), std::string::npos) << error.text;
  EXPECT_EQ(bytes, "untouched");
  FileHandle handle;
  EXPECT_EQ(openForReading(name("missing.map"), handle).kind, ErrorClass::NotFound);
  EXPECT_FALSE(handle.isOpen());
}

TEST_F(PlatformFiles, DevicesAreRefusedWithoutBeingRead) {
  std::string bytes = "untouched";
  EXPECT_TRUE(readWholeFile(kNullDevice, bytes));
  EXPECT_EQ(bytes, "untouched");
  FileHandle handle;
  EXPECT_TRUE(openForReading(kNullDevice, handle));
  EXPECT_FALSE(handle.isOpen());
}

TEST_F(PlatformFiles, ExclusiveCreationNeverReplacesAnything) {
  write("a.map.bak", "older backup");
  fs::create_directory(file("b.map.bak"));
  for (const char* taken : {"a.map.bak", "b.map.bak"}) {
    FileHandle handle;
    EXPECT_TRUE(createExclusive(name(taken), handle)) << taken;
    EXPECT_FALSE(handle.isOpen()) << taken;
  }
  EXPECT_EQ(read("a.map.bak"), "older backup");

  FileHandle handle;
  ASSERT_FALSE(createExclusive(name("c.map.bak"), handle));
  EXPECT_FALSE(writeAll(handle, "copy"));
  closeFile(handle);
  EXPECT_EQ(read("c.map.bak"), "copy");
}

TEST_F(PlatformFiles, TheReportEmptiesAnOlderOneAndRefusesWhatMayNotBeWritten) {
  write("output.txt", "an older and longer report");
  FileHandle report;
  ASSERT_FALSE(createReport(name("output.txt"), report));
  EXPECT_EQ(read("output.txt"), "");
  EXPECT_FALSE(writeAll(report, "new"));
  closeFile(report);
  EXPECT_EQ(read("output.txt"), "new");

  makeReadOnly("output.txt");
  fs::create_directory(file("folder.txt"));
  for (const char* taken : {"output.txt", "folder.txt"}) {
    FileHandle handle;
    EXPECT_EQ(createReport(name(taken), handle).kind, ErrorClass::AccessDenied) << taken;
    EXPECT_FALSE(handle.isOpen()) << taken;
  }
  EXPECT_EQ(read("output.txt"), "new");
}

TEST_F(PlatformFiles, ReadsInPiecesToTheEnd) {
  std::string bytes(10000, 'x');
  write("a.map", bytes);
  FileHandle handle;
  ASSERT_FALSE(openForReading(name("a.map"), handle));
  std::string back;
  char buffer[4096];
  std::size_t got = 0;
  do {
    ASSERT_FALSE(readSome(handle, buffer, sizeof buffer, got));
    back.append(buffer, got);
  } while (got > 0);
  closeFile(handle);
  EXPECT_EQ(back, bytes);
  removeFile(name("a.map"));
  EXPECT_EQ(entryKind(name("a.map")), EntryKind::Missing);
}

TEST_F(PlatformFiles, EntryKinds) {
  write("a.map", "1");
  fs::create_directory(file("sub"));
  EXPECT_EQ(entryKind(name("a.map")), EntryKind::RegularFile);
  EXPECT_EQ(entryKind(name("sub")), EntryKind::Folder);
  EXPECT_EQ(entryKind(name("none")), EntryKind::Missing);
  EXPECT_EQ(entryKind(kNullDevice), EntryKind::Other);
}

}  // namespace
}  // namespace platform
