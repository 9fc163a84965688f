// The file operations of the platform layer, run by each build on its own
// system (the Windows build under Wine).

#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fixtures/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// Removes a file for the checks below; Windows removes no file that is open.
SysError removeFile(const std::string& name) {
  std::error_code error;
  if (fs::remove(fs::path(std::u8string(name.begin(), name.end())), error)) return {};
  if (!error) return {ErrorClass::NotFound, 0, "not found"};
  return {ErrorClass::Other, error.value(), error.message()};
}

class PlatformFiles : public ::testing::Test {
 protected:
  void makeReadOnly(std::string_view file) const {
    fs::permissions(folder_.file(file), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }

  TempFolder folder_;
};

// Every byte value, a name outside ASCII, and nothing left beside the target.
TEST_F(PlatformFiles, ReplaceWritesTheBytesAndLeavesOnlyTheTarget) {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i);
  for (const char* target : {"a.map", "\xc3\xa9t\xc3\xa9.map"}) {
    folder_.write(target, "older and longer content");
    ASSERT_FALSE(replaceFileContents(folder_.name(target), bytes)) << target;
    std::string back;
    EXPECT_FALSE(readWholeFile(folder_.name(target), back)) << target;
    EXPECT_EQ(back, bytes) << target;
  }
  ASSERT_FALSE(replaceFileContents(folder_.name("new.pdt"), "made"));
  EXPECT_EQ(folder_.read("new.pdt"), "made");
  EXPECT_EQ(folder_.entries(), (std::vector<std::string>{"a.map", "new.pdt", "\xc3\xa9t\xc3\xa9.map"}));
}

// A name without a folder, as a user types one for an output file: made anew,
// then replaced.
TEST(PlatformFilesInTheWorkingFolder, ReplaceTakesANameWithoutAFolder) {
  TempFolder folder(true);
  for (const std::string bytes : {"first", "second, over the first"}) {
    ASSERT_FALSE(replaceFileContents("bare.svg", bytes)) << bytes;
    EXPECT_EQ(folder.read("bare.svg"), bytes);
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"bare.svg"});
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
  folder_.write("a.map", "old");
  ASSERT_FALSE(replaceFileContents(folder_.name("a.map"), std::span<const std::string_view>(pieces)));
  EXPECT_TRUE(folder_.read("a.map") == whole);
  ASSERT_FALSE(replaceFileContents(folder_.name("a.map"), std::span<const std::string_view>()));
  EXPECT_EQ(folder_.read("a.map"), "");
}

// More pieces than one system call takes, short ones that fill any gathering
// buffer many times over, and long ones between them.
TEST_F(PlatformFiles, ReplaceFromManyPiecesWritesThemInOrder) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 60000; ++i) {
    const std::size_t size = i % 997 == 0 ? 1000 + i % 50 : i % 5;
    texts.emplace_back(size, static_cast<char>('a' + i % 26));
  }
  for (std::size_t i = 0; i < 6000; ++i) texts.emplace_back(i % 2 == 0 ? 1024 : 1, static_cast<char>('A' + i % 26));
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& text : texts) whole += text;
  folder_.write("a.pdt", "old");
  ASSERT_FALSE(replaceFileContents(folder_.name("a.pdt"), std::span<const std::string_view>(pieces)));
  EXPECT_TRUE(folder_.read("a.pdt") == whole);
}

TEST_F(PlatformFiles, ReplaceRefusesWhatMayNotBeWrittenAtTheCreateStep) {
  folder_.write("locked.map", "kept");
  makeReadOnly("locked.map");
  fs::create_directory(folder_.file("folder.map"));
  for (const char* target : {"locked.map", "folder.map"}) {
    const SaveError error = replaceFileContents(folder_.name(target), "new bytes");
    ASSERT_TRUE(error) << target;
    EXPECT_EQ(error.step, SaveStep::Create) << target;
    EXPECT_FALSE(error.text.empty()) << target;
  }
  EXPECT_EQ(folder_.read("locked.map"), "kept");
  EXPECT_TRUE(fs::is_empty(folder_.file("folder.map")));
  EXPECT_EQ(folder_.entries(), (std::vector<std::string>{"folder.map", "locked.map"}));  // no temporary left
}

// The system's own text, one line, and the class the callers act on.
TEST_F(PlatformFiles, AMissingFileIsNotFoundWithTheSystemsText) {
  std::string bytes = "untouched";
  const SysError error = readWholeFile(folder_.name("missing.map"), bytes);
  EXPECT_EQ(error.kind, ErrorClass::NotFound);
  EXPECT_NE(error.code, 0);
  ASSERT_FALSE(error.text.empty());
  EXPECT_LE(error.text.size(), 255u);
  EXPECT_EQ(error.text.find_first_of("\r\n"), std::string::npos) << error.text;
  EXPECT_EQ(bytes, "untouched");
  FileHandle handle;
  EXPECT_EQ(openForReading(folder_.name("missing.map"), handle).kind, ErrorClass::NotFound);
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

TEST_F(PlatformFiles, TheReportEmptiesAnOlderOneAndRefusesWhatMayNotBeWritten) {
  folder_.write("output.txt", "an older and longer report");
  FileHandle report;
  ASSERT_FALSE(createReport(folder_.name("output.txt"), report));
  EXPECT_EQ(folder_.read("output.txt"), "");
  EXPECT_FALSE(writeAll(report, "new"));
  closeFile(report);
  EXPECT_EQ(folder_.read("output.txt"), "new");

  makeReadOnly("output.txt");
  fs::create_directory(folder_.file("folder.txt"));
  for (const char* taken : {"output.txt", "folder.txt"}) {
    FileHandle handle;
    EXPECT_EQ(createReport(folder_.name(taken), handle).kind, ErrorClass::AccessDenied) << taken;
    EXPECT_FALSE(handle.isOpen()) << taken;
  }
  EXPECT_EQ(folder_.read("output.txt"), "new");
}

TEST_F(PlatformFiles, ReadsInPiecesToTheEnd) {
  std::string bytes(10000, 'x');
  folder_.write("a.map", bytes);
  FileHandle handle;
  ASSERT_FALSE(openForReading(folder_.name("a.map"), handle));
  std::string back;
  char buffer[4096];
  std::size_t got = 0;
  do {
    ASSERT_FALSE(readSome(handle, buffer, sizeof buffer, got));
    back.append(buffer, got);
  } while (got > 0);
  EXPECT_FALSE(closeFile(handle));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(removeFile(folder_.name("a.map")));
  EntryKind kind = EntryKind::RegularFile;
  EXPECT_FALSE(entryKind(folder_.name("a.map"), kind));
  EXPECT_EQ(kind, EntryKind::Missing);
  EXPECT_EQ(removeFile(folder_.name("a.map")).kind, ErrorClass::NotFound);
}

TEST_F(PlatformFiles, EntryKinds) {
  folder_.write("a.map", "1");
  fs::create_directory(folder_.file("sub"));
  const struct {
    std::string name;
    EntryKind kind;
  } cases[] = {
      {folder_.name("a.map"), EntryKind::RegularFile},
      {folder_.name("sub"), EntryKind::Folder},
      {folder_.name("none"), EntryKind::Missing},
      {kNullDevice, EntryKind::Other},
  };
  for (const auto& c : cases) {
    EntryKind kind = EntryKind::Missing;
    EXPECT_FALSE(entryKind(c.name, kind)) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
}

// A handle closes when it goes, once, whichever way it went: moved on,
// closed early, or simply left. Windows shows an open handle by refusing to
// delete the file; elsewhere the same steps must at least hold together.
TEST_F(PlatformFiles, AHandleClosesItselfOnce) {
  folder_.write("a.map", "abc");
  {
    FileHandle first;
    ASSERT_FALSE(openForReading(folder_.name("a.map"), first));
    FileHandle second = std::move(first);
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    char buffer[8];
    std::size_t got = 0;
    ASSERT_FALSE(readSome(second, buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), "abc");
    FileHandle third;
    ASSERT_FALSE(openForReading(folder_.name("a.map"), third));
    third = std::move(second);  // third's own file is closed here
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(closeFile(second));
  }
  EXPECT_FALSE(removeFile(folder_.name("a.map")));
  EXPECT_TRUE(folder_.entries().empty());
}

}  // namespace
}  // namespace platform
