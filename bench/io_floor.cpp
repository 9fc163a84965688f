// The least I/O any correct run must do, as a yardstick for the tool:
//
//   io_floor [FOLDER]
//
// For every *.map in the folder (default: the working folder), the file is
// read whole and its bytes written back through a new temporary file in the
// same folder, flushed to disk, renamed over the file; then the folder is
// flushed so that the rename lasts. Nothing is parsed or changed.
//
// Plain system calls on purpose: the tool's own platform layer is what is
// being measured, so the floor must not share its costs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool fail(const std::string& what, const std::string& name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what.c_str(), name.c_str(), std::strerror(errno));
  return false;
}

bool isMapName(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'a' && (tail[3] | 0x20) == 'p';
}

bool readWhole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot stat", path);
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read", path);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return true;
}

bool replaceWith(const std::string& folder, const std::string& path, const std::string& bytes) {
  std::string temp = folder + "/.io-floor-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file in", folder);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write", temp);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush", temp);
  if (::close(fd) != 0) return fail("cannot close", temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename over", path);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail("cannot open", folder);
  if (::fsync(dirFd) != 0) return fail("cannot flush", folder);
  ::close(dirFd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: io_floor [FOLDER]\n");
    return 2;
  }
  const std::string folder = argc == 2 ? argv[1] : ".";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    fail("cannot list", folder);
    return 1;
  }
  // Listed first, so the renames cannot disturb the listing.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (isMapName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);

  std::string bytes;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (!readWhole(path, bytes) || !replaceWith(folder, path, bytes)) return 1;
  }
  return 0;
}
