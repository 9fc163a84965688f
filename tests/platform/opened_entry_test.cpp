// A save over an opened entry replaces the very file that was loaded, and
// only while its name still leads there, whatever happened in between.

#include "platform/opened_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixtures/temp_folder.h"
#include "platform/refusal_reasons.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One event between the load and the save, with the outcome expected. A row gives either a refusal
// or the file saved in, and the other is nullptr.
struct Meanwhile {
  const char* what;
  bool links;                                 // a POSIX case
  std::function<void(const TempFolder&)> act;  // between the load and the save
  const char* refusal;                         // nullptr: saved
  const char* savedIn;                         // where the new bytes land when saved
};

TEST(OpenedEntry, ASaveLandsInTheFileLoadedWhileTheNameLeadsThere) {
  const Meanwhile cases[] = {
      {"nothing", false, [](const TempFolder&) {}, nullptr, "a.map"},
      {"the file edited", false, [](const TempFolder& f) { f.write("home/a.map", "edited, and longer"); },
       reason::kChangedSinceRead, nullptr},
      {"the file replaced by another", false,
       [](const TempFolder& f) {
         // The new file holds the same bytes as the loaded one, so a comparison of contents alone
         // would miss the swap.
         f.write("home/other.map", "loaded");
         fs::rename(f.file("home/other.map"), f.file("home/a.map"));
       },
       reason::kChangedSinceRead, nullptr},
      {"the file removed", false, [](const TempFolder& f) { fs::remove(f.file("home/a.map")); },
       reason::kChangedSinceRead, nullptr},
      {"the link's folder renamed and the link following it", true,
       [](const TempFolder& f) {
         // The rename moves the loaded file without making another one. Once the link is made
         // again to point at moved/b.map, the name leads to that same file and the save goes
         // through.
         fs::rename(f.file("home/sub"), f.file("home/moved"));
         fs::remove(f.file("home/a.map"));
         fs::create_symlink("moved/b.map", f.file("home/a.map"));
       },
       nullptr, "moved/b.map"},
      {"the link pointed at a copy elsewhere in the folder", true,
       [](const TempFolder& f) {
         fs::create_directory(f.file("home/copy"));
         // Same bytes and still inside home, but a different file from the one loaded, so the save
         // is refused.
         fs::copy_file(f.file("home/sub/b.map"), f.file("home/copy/b.map"));
         fs::remove(f.file("home/a.map"));
         fs::create_symlink("copy/b.map", f.file("home/a.map"));
       },
       reason::kChangedSinceRead, nullptr},
      {"the link's folder swapped for a link outside", true,
       [](const TempFolder& f) {
         // The link a.map still reads sub/b.map, but sub now leads to outside, where a b.map does
         // exist. The refusal must therefore come from the place and not from a missing file.
         fs::rename(f.file("home/sub"), f.file("home/sub.real"));
         fs::create_symlink("../outside", f.file("home/sub"));
       },
       reason::kLinkLeadsOutside, nullptr},
  };
  for (const Meanwhile& c : cases) {
    if (c.links && !kLinkCases) continue;
    SCOPED_TRACE(c.what);
    // The run's folder is home/; outside/ lies beside it.
    TempFolder scratch;
    fs::create_directories(scratch.file("home/sub"));
    fs::create_directory(scratch.file("outside"));
    scratch.write("outside/b.map", "outside");
    const TempFolder& home = scratch;
    if (c.links) {
      home.write("home/sub/b.map", "loaded");
      fs::create_symlink("sub/b.map", home.file("home/a.map"));
    } else {
      home.write("home/a.map", "loaded");
    }
    // The entry is filled by the load and is all that the save is given to find the file again, so
    // the event has to fall between the two calls.
    OpenedEntry entry;
    std::string bytes;
    ASSERT_FALSE(loadEntry(home.name("home/a.map"), entry, bytes));
    EXPECT_EQ(bytes, "loaded");
    c.act(home);
    // A named variable, because the span below points at it.
    const std::string_view saved = "saved";
    const SaveError error = replaceEntryContents(entry, std::span<const std::string_view>(&saved, 1));
    if (c.refusal) {
      EXPECT_EQ(error.text, c.refusal);
      EXPECT_EQ(error.step, SaveStep::Create);
    } else {
      ASSERT_FALSE(error) << error.text;
      EXPECT_EQ(home.read(std::string("home/") + c.savedIn), "saved");
    }
    // Checked for saved and refused rows alike: the new bytes must not reach the file beside home.
    EXPECT_EQ(home.read("outside/b.map"), "outside");
  }
}

}  // namespace
}  // namespace platform
