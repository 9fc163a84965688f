/*
 * Resolves names to device and inode pairs, and a write target to its folder's identity plus its
 * own name there. Links at the end of the name are followed by hand, because the target may not
 * exist; the folder must exist and is left to the system to resolve.
 */
#include "platform/file_place.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/posix_error.h"

namespace platform {

namespace {

std::string folderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string namePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a chain of links ends at, whether or not anything has that name.
std::string endOfLinks(std::string path, bool& throughLink) {
  throughLink = false;
  // The limit ends a circular chain, which would otherwise loop forever; an entry that is missing
  // or no link stops it sooner.
  for (int hop = 0; hop < 40; ++hop) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text - 1);
    if (length < 0) break;
    throughLink = true;
    const std::string target(text, static_cast<std::size_t>(length));
    // A relative target counts from the link's own folder: "maps/a.map" pointing to "b.map" gives
    // "maps/b.map".
    path = target.starts_with('/') ? target : folderPart(path) + "/" + target;
  }
  return path;
}

}  // namespace

SysError identityOf(const std::string& name, FileIdentity& identity) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return errnoError(errno);
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return {};
}

SysError placeOf(const std::string& name, EntryPlace& place) {
  // A trailing slash names the folder itself: no entry of it is written.
  const std::string path = endOfLinks(name, place.throughLink);
  place.name = namePart(path);
  // Only the folder has to exist here, so a new file still gets a place. The buffer is malloc's,
  // hence std::free.
  std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderPart(path).c_str(), nullptr), &std::free);
  if (folder == nullptr) return errnoError(errno);
  return identityOf(folder.get(), place.folder);
}

SysError workingFolder(std::string& name) {
  // With a null buffer and size 0, getcwd allocates as much as the name needs, and the caller
  // frees it.
  std::unique_ptr<char, decltype(&std::free)> text(::getcwd(nullptr, 0), &std::free);
  if (text == nullptr) return errnoError(errno);
  name = text.get();
  return {};
}

SysError enterFolder(const std::string& name) {
  if (::chdir(name.c_str()) != 0) return errnoError(errno);
  return {};
}

}  // namespace platform
