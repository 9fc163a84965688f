#include "platform/opened_entry.h"

#include <utility>

namespace platform {

SysError loadEntry(const std::string& name, OpenedEntry& entry, std::string& bytes) {
  OpenedEntry opened;
  FileHandle file;
  if (SysError error = openEntry(name, opened, file)) return error;
  // The size the stamp gives is read in place; anything past it comes through
  // a chunk on the stack, so a small file costs no zeroed spare room.
  std::string content;
  std::size_t got = 0;
  if (opened.stamp.size > 0 && opened.stamp.size < (std::uint64_t{1} << 40)) {
    content.resize(static_cast<std::size_t>(opened.stamp.size));
    std::size_t done = 0;
    do {
      if (SysError error = readSome(file, content.data() + done, content.size() - done, got)) return error;
      done += got;
    } while (got > 0 && done < content.size());
    content.resize(done);
  }
  // Read to the end whatever the size said: a file system that reports too
  // small a size must not cost the file its tail at the next save.
  char chunk[1 << 16];
  do {
    if (SysError error = readSome(file, chunk, sizeof chunk, got)) return error;
    content.append(chunk, got);
  } while (got > 0);
  if (SysError error = closeFile(file)) return error;
  bytes = std::move(content);
  entry = std::move(opened);
  return {};
}

}  // namespace platform
