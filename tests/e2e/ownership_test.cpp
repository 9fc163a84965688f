// A save replaces the map with a new file: the new file keeps the owner
// where the system allows it, the group where the user belongs to it, every
// permission bit, the ACL and the extended attributes. The cases need root,
// to make files of a second user and to run the program as that user.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A second user, by IDs no account on a test machine uses: its own group,
// and a group it shares with the map.
constexpr uid_t kUser = 47113;
constexpr gid_t kUserGroup = 47113;
constexpr gid_t kSharedGroup = 47114;

const std::string kNewMap = "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";

struct Owned {
  uid_t owner;
  gid_t group;
  mode_t mode;
};

Owned ownedBy(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

void setOwned(const fs::path& path, const Owned& owned) {
  ASSERT_EQ(::chown(path.c_str(), owned.owner, owned.group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), owned.mode), 0) << path;
}

std::string attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return "(none: " + std::string(std::strerror(errno)) + ")";
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// An access ACL in the form the system stores it: the owner may read and
// write, the second user only read, everybody else read.
std::string aclGrantingTheSecondUserRead() {
  std::string acl;
  const auto put = [&acl](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // version
  const struct {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  } entries[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 4, kUser}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 4, 0xFFFFFFFF}};
  for (const auto& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return acl;
}

class Ownership : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testingWindowsBuild()) GTEST_SKIP() << "owners, groups and mode bits are the POSIX build's";
    if (::geteuid() != 0) GTEST_SKIP() << "making files of a second user and running as one needs root";
    // The second user must reach the folder.
    fs::permissions(scenario.folder().parent_path(), fs::perms(0755));
    scenario.write("a.map", kMainMap);
  }

  Scenario scenario;
};

// The user is not the map's owner but shares its group: the map stays in
// that group with its mode, so the owner can still read it.
TEST_F(Ownership, ASaveByAMemberOfTheMapsGroupKeepsGroupAndMode) {
  setOwned(scenario.folder(), {0, kSharedGroup, 0770});
  setOwned(scenario.path("a.map"), {0, kSharedGroup, 0660});
  ChildLimits asSecondUser;
  asSecondUser.userId = kUser;
  asSecondUser.groupId = kUserGroup;
  asSecondUser.groups = {kUserGroup, kSharedGroup};
  // The second user runs a copy beside the folder: the build's own program
  // may lie where only root can reach it (a checkout in a private folder).
  const std::string built = std::getenv("BERMIFIER_PROGRAM");
  const fs::path copy = scenario.folder().parent_path() / "bermifier-of-the-second-user";
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  ::setenv("BERMIFIER_PROGRAM", copy.c_str(), 1);
  const RunResult result = runWithPrompts(scenario, {}, {{"", nullptr, "\n\n\n"}}, asSecondUser);
  ::setenv("BERMIFIER_PROGRAM", built.c_str(), 1);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(scenario.read("a.map"), kNewMap);
  const Owned after = ownedBy(scenario.path("a.map"));
  EXPECT_EQ(after.group, kSharedGroup);
  EXPECT_EQ(after.mode, 0660u);
}

// Root keeps the owner, the group and the set-ID bits, which a change of
// owner would clear if they were set before it.
TEST_F(Ownership, RootKeepsOwnerGroupAndEveryModeBit) {
  for (const mode_t mode : {06775u, 04755u, 02640u, 0600u}) {
    scenario.write("a.map", kMainMap);
    setOwned(scenario.path("a.map"), {kUser, kSharedGroup, mode});
    const RunResult result = scenario.run({}, "\n\n\n");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(scenario.read("a.map"), kNewMap);
    const Owned after = ownedBy(scenario.path("a.map"));
    EXPECT_EQ(after.owner, kUser) << std::oct << mode;
    EXPECT_EQ(after.group, kSharedGroup) << std::oct << mode;
    EXPECT_EQ(after.mode, mode) << std::oct << mode;
  }
}

TEST_F(Ownership, RootKeepsTheAclAndTheExtendedAttributes) {
  const fs::path map = scenario.path("a.map");
  const std::string acl = aclGrantingTheSecondUserRead();
  const struct {
    const char* name;
    std::string value;
  } attributes[] = {
      {"system.posix_acl_access", acl},
      {"trusted.bermifier-test", "kept"},
      {"user.bermifier-test", std::string("with\0bytes", 10)},
  };
  std::vector<std::string> kept;
  for (const auto& a : attributes) {
    if (::setxattr(map.c_str(), a.name, a.value.data(), a.value.size(), 0) == 0) kept.push_back(a.name);
  }
  if (kept.empty()) GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
  const mode_t modeBefore = ownedBy(map).mode;
  const RunResult result = scenario.run({}, "\n\n\n");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(scenario.read("a.map"), kNewMap);
  for (const auto& a : attributes) {
    if (std::find(kept.begin(), kept.end(), a.name) == kept.end()) continue;
    EXPECT_EQ(attribute(map, a.name), a.value) << a.name;
  }
  EXPECT_EQ(ownedBy(map).mode, modeBefore);
}

}  // namespace
}  // namespace e2e
