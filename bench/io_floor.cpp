// The least work any safe rewriter must do, as a yardstick for the tool:
//
//   io_floor [--backup [--folder-flush]] [--sizes FILE] [FOLDER]
//
// For every *.map and *.pdt in the folder (default: the working folder), the
// file is read whole and written whole to a new temporary file beside it,
// flushed to disk and renamed over the file. The folder itself is not
// flushed. With --sizes, FILE holds lines "SIZE NAME": each named file is
// written back as SIZE bytes (its own bytes, repeated or cut), as long as the
// tool's output for it, so that the floor writes what the tool writes.
// With --backup each file is first written to another temporary, flushed and
// linked into place as NAME.bak without replacing anything: the least work
// for a backup that is whole after a power cut. --folder-flush adds what a
// backup needs to last before its file is replaced: a flush of the folder
// after the file's own bytes and before its rename.
//
// Plain system calls on purpose: the tool's own platform layer is what is
// being measured, so the floor must not share its costs.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2 (glibc 2.28)
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool fail(const std::string& what, const std::string& name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what.c_str(), name.c_str(), std::strerror(errno));
  return false;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view tail) {
  if (name.size() <= tail.size()) return false;
  const std::string_view end = name.substr(name.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if ((end[i] | 0x20) != tail[i]) return false;
  }
  return true;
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

bool writeWhole(int fd, const std::string& temp, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write", temp);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A flushed temporary beside the target; its name in temp.
int flushedTemporary(const std::string& folder, std::string_view bytes, std::string& temp) {
  temp = folder + "/.io-floor-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create a temporary file in", folder), -1;
  if (!writeWhole(fd, temp, bytes)) return -1;
  if (::fsync(fd) != 0) return fail("cannot flush", temp), -1;
  if (::close(fd) != 0) return fail("cannot close", temp), -1;
  return 0;
}

bool backUp(const std::string& folder, const std::string& path, std::string_view bytes) {
  std::string temp;
  if (flushedTemporary(folder, bytes, temp) != 0) return false;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, (path + ".bak").c_str(), RENAME_NOREPLACE) != 0) {
    return fail("cannot link into place", path + ".bak");
  }
  return true;
}

bool flushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", folder);
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed || fail("cannot flush", folder);
}

bool replaceWith(const std::string& folder, const std::string& path, std::string_view bytes, bool flushFirst) {
  std::string temp;
  if (flushedTemporary(folder, bytes, temp) != 0) return false;
  if (flushFirst && !flushFolder(folder)) return false;
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename over", path);
  return true;
}

// The file's bytes made as long as the tool's output.
std::string_view sized(const std::string& bytes, std::size_t size, std::string& buffer) {
  if (size == bytes.size() || bytes.empty()) return bytes;
  buffer.clear();
  while (buffer.size() < size) buffer.append(bytes, 0, size - buffer.size());
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  bool backup = false;
  bool folderFlush = false;
  std::string sizesFile;
  std::string folder = ".";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--backup") {
      backup = true;
    } else if (arg == "--folder-flush") {
      folderFlush = true;
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizesFile = argv[++i];
    } else if (arg.starts_with("-") || folder != ".") {
      std::fprintf(stderr, "usage: io_floor [--backup [--folder-flush]] [--sizes FILE] [FOLDER]\n");
      return 2;
    } else {
      folder = argv[i];
    }
  }
  std::map<std::string, std::size_t> sizes;
  if (!sizesFile.empty()) {
    std::ifstream in(sizesFile);
    std::size_t size = 0;
    std::string name;
    while (in >> size >> name) sizes[name] = size;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    fail("cannot list", folder);
    return 1;
  }
  // Listed first, so the renames cannot disturb the listing.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (endsWithIgnoringCase(entry->d_name, ".map") || endsWithIgnoringCase(entry->d_name, ".pdt")) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);

  std::string bytes, buffer;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (!readWhole(path, bytes)) return 1;
    if (backup && !backUp(folder, path, bytes)) return 1;
    const auto size = sizes.find(name);
    const std::string_view written = sized(bytes, size == sizes.end() ? bytes.size() : size->second, buffer);
    if (!replaceWith(folder, path, written, backup && folderFlush)) return 1;
  }
  return 0;
}
