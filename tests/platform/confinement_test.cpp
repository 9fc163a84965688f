// Folders opened below a folder held open: the kernel's walk (openat2) and
// the walk one component at a time give the same folder or the same
// refusal for every path, links and ".." included.

#ifndef _WIN32

#include "platform/confinement_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One path with the outcome that both walks must share.
struct Case {
  const char* path;
  const char* leadsTo;  // below home, "" for home itself; nullptr when refused
  // The errno of a refusal; rows that open a folder leave it at 0.
  int error = 0;
};

TEST(Confinement, BothWalksOpenTheSameFoldersAndRefuseTheSamePaths) {
  TempFolder scratch;
  const fs::path home = scratch.file("home");
  fs::create_directories(home / "sub" / "deep");
  fs::create_directory(scratch.file("outside"));
  // From sub this leads to home itself, which is still inside, so sub/up opens home.
  fs::create_symlink("..", home / "sub" / "up");
  // One step further than up: the folder above home, so following it is refused with EXDEV.
  fs::create_symlink("../..", home / "sub" / "out");
  fs::create_symlink("sub/deep", home / "linkdir");
  fs::create_symlink(scratch.file("outside"), home / "absolute");
  fs::create_symlink("../outside", home / "sibling");
  fs::create_symlink("loop", home / "loop");
  std::ofstream(home / "file.map") << "1";
  // Leaving home on the way is enough for a refusal, even when the path comes back, as
  // sub/../../home does. In linkdir/.. the step up starts from the link's target, sub/deep, and so
  // gives sub.
  const Case cases[] = {
      {"sub", "sub"},
      {"sub/deep", "sub/deep"},
      {"./sub//deep/", "sub/deep"},
      {"linkdir", "sub/deep"},
      {"linkdir/..", "sub"},
      {"sub/up", ""},
      {"sub/up/sub", "sub"},
      {"sub/..", ""},
      {"..", nullptr, EXDEV},
      {"sub/../..", nullptr, EXDEV},
      {"sub/../../home", nullptr, EXDEV},
      {"sub/out", nullptr, EXDEV},
      {"absolute", nullptr, EXDEV},
      {"sibling", nullptr, EXDEV},
      {"loop", nullptr, ELOOP},
      {"missing", nullptr, ENOENT},
      {"file.map", nullptr, ENOTDIR},
  };
  const int folder = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const bool kernelWalk : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (kernelWalk ? " (openat2 where there is one)" : " (walked)"));
      // A new handle for each row, so the check that a refusal leaves it closed cannot see an
      // earlier row's folder.
      FileHandle opened;
      const SysError error = openFolderBeneath(folder, c.path, opened, kernelWalk);
      if (c.leadsTo == nullptr) {
        EXPECT_EQ(error.code, c.error) << error.text;
        EXPECT_FALSE(opened.isOpen());
        continue;
      }
      ASSERT_FALSE(error) << error.text;
      struct stat got {}, expected {};
      ASSERT_EQ(::fstat(fdOf(opened), &got), 0);
      ASSERT_EQ(::stat((home / c.leadsTo).c_str(), &expected), 0);
      // Inode and device number together identify a folder, so this compares the folder reached
      // and not the spelling of its path.
      EXPECT_EQ(got.st_ino, expected.st_ino);
      EXPECT_EQ(got.st_dev, expected.st_dev);
    }
  }
  ::close(folder);
}

}  // namespace
}  // namespace platform

#endif
