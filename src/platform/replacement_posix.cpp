#include "platform/replacement_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/attributes_posix.h"
#include "platform/file_system_posix.h"
#include "platform/posix_error.h"
#include "platform/retry_eintr_posix.h"
#include "platform/temporaries_posix.h"

namespace platform {

namespace {

// Writes the segments whole, however the system splits the writes.
SysError writeSegments(int fd, struct iovec* segment, std::size_t count) {
  while (count > 0) {
    const ssize_t n = retryEintr([&] { return ::writev(fd, segment, static_cast<int>(count)); });
    if (n < 0) return errnoError(errno);
    if (n == 0) return errnoError(ENOSPC);
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= segment->iov_len) {
      done -= segment->iov_len;
      ++segment;
      --count;
    }
    if (count > 0) {
      segment->iov_base = static_cast<char*>(segment->iov_base) + done;
      segment->iov_len -= done;
    }
  }
  return {};
}

// Short pieces (line ends, short lines) are copied together, long ones
// written from where they lie: a segment costs the kernel more than a short
// copy does.
SysError writePieces(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kSegments = 1024;  // IOV_MAX on Linux and macOS
  constexpr std::size_t kShort = 1024;
  char gathered[1 << 16];
  struct iovec segment[kSegments];
  std::size_t used = 0;
  std::size_t filled = 0;
  const auto flush = [&]() -> SysError {
    SysError error = writeSegments(fd, segment, used);
    used = 0;
    filled = 0;
    return error;
  };
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    const bool isShort = piece.size() < kShort;
    if (used == kSegments || (isShort && filled + piece.size() > sizeof gathered)) {
      if (SysError error = flush()) return error;
    }
    if (!isShort) {
      segment[used++] = {const_cast<char*>(piece.data()), piece.size()};
      continue;
    }
    // Joins the segment before it when that one ends where the copy goes.
    char* const at = gathered + filled;
    if (used == 0 || static_cast<char*>(segment[used - 1].iov_base) + segment[used - 1].iov_len != at) {
      segment[used++] = {at, 0};
    }
    std::memcpy(at, piece.data(), piece.size());
    segment[used - 1].iov_len += piece.size();
    filled += piece.size();
  }
  return flush();
}

// Where the name leads now, and how that entry stands there (`found` false
// when nothing has that name). A link is written through: the file it
// points to is replaced.
struct Destination {
  Place target;  // open only when the name is a link
  int folder = -1;
  std::string leaf;
  bool found = false;
  struct stat info {};
};

// `look` also looks at the entry it leads to.
SysError destinationOf(Spot name, Destination& destination, bool look) {
  bool isLink = false;
  if (SysError error = whereItLeads(name.folder, *name.leaf, destination.target, isLink)) return error;
  destination.folder = isLink ? fdOf(destination.target.folder) : name.folder;
  destination.leaf = isLink ? destination.target.leaf : *name.leaf;
  if (!look) return {};
  destination.found = retryEintr([&] {
    return ::fstatat(destination.folder, destination.leaf.c_str(), &destination.info, AT_SYMLINK_NOFOLLOW);
  }) == 0;
  if (!destination.found && errno != ENOENT) return errnoError(errno);
  return {};
}

// The place a save writes in, and who its folder is, once asked.
struct Held {
  Spot spot;
  bool known = false;
  struct stat info {};
};

// Whether the name leads to the place held: the same folder, the same name
// in it.
bool leadsTo(const Destination& destination, Held& held) {
  if (destination.leaf != *held.spot.leaf) return false;
  if (destination.folder == held.spot.folder) return true;
  if (!held.known) {
    if (retryEintr([&] { return ::fstat(held.spot.folder, &held.info); }) != 0) return false;
    held.known = true;
  }
  struct stat now {};
  return retryEintr([&] { return ::fstat(destination.folder, &now); }) == 0 && now.st_dev == held.info.st_dev &&
         now.st_ino == held.info.st_ino;
}

}  // namespace

SaveError replaceAt(Spot name, const Spot* held, std::span<const std::string_view> pieces, const FileStamp* loaded) {
  Destination destination;
  if (SysError error = destinationOf(name, destination, true)) return error;
  Held place{held ? *held : Spot{destination.folder, &destination.leaf}};
  if (held && !leadsTo(destination, place)) return changedSinceRead();
  const int folder = place.spot.folder;
  const std::string& leaf = *place.spot.leaf;
  const struct stat& info = destination.info;
  if (!destination.found && loaded) return changedSinceRead();
  if (destination.found) {
    if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
    if (!S_ISREG(info.st_mode)) return notRegularFile();
    // A file nobody may write stays as it is, even for root.
    if ((info.st_mode & 0222) == 0) return errnoError(EACCES);
    if (retryEintr([&] { return ::faccessat(folder, leaf.c_str(), W_OK, 0); }) != 0) return errnoError(errno);
  }

  TemporaryFile temporary;
  if (SysError error = createTemporaryIn(folder, temporary)) return error;
  const int fd = fdOf(temporary.file);
  if (SysError error = destination.found ? takeOverAttributes(fd, folder, leaf, info)
                       : retryEintr([&] { return ::fchmod(fd, newFileMode()); }) == 0 ? SysError{}
                                                                                      : errnoError(errno)) {
    return error;
  }
  if (SysError error = writePieces(fd, pieces)) return {std::move(error), SaveStep::Write};
  if (SysError error = finishTemporary(temporary)) return {std::move(error), SaveStep::Write};
  // A backup made since the last replacement lasts before this one.
  if (SysError error = flushBackupFolders()) return {std::move(error), SaveStep::Write};
  // As late as can be: an edit made while the run waited is never lost, and
  // a folder swapped for a link since is seen here.
  if (loaded) {
    struct stat now {};
    if (retryEintr([&] { return ::fstatat(folder, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW); }) != 0) {
      return errno == ENOENT ? changedSinceRead() : errnoError(errno);
    }
    if (stampFrom(now) != *loaded) return changedSinceRead();
    // The name is judged last: the fewer calls after it, the smaller the
    // moment in which a swap can go unseen (and then the save still lands
    // in the folder the file was loaded from).
    Destination again;
    if (SysError error = destinationOf(name, again, false)) return error;
    if (!leadsTo(again, place)) return changedSinceRead();
  }
  if (retryEintr([&] { return ::renameat(folder, temporary.path.c_str(), folder, leaf.c_str()); }) != 0) {
    return errnoError(errno);
  }
  // The temporary's name is gone with the rename; nothing is left to remove.
  forgetTemporary(temporary, false);
  noteSavedIn(folder);
  return {};
}

SaveError replaceFileContents(const std::string& name, std::span<const std::string_view> pieces,
                              const FileStamp* loaded) {
  Place place;
  if (SysError error = placeOfName(name, place)) return error;
  return replaceAt({fdOf(place.folder), &place.leaf}, nullptr, pieces, loaded);
}

}  // namespace platform

