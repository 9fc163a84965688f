#include "render/folder_prediction.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <new>
#include <utility>

#include "files/backup.h"
#include "files/folder_scan.h"
#include "files/line_list.h"
#include "maps/embankments.h"
#include "maps/map_file.h"
#include "maps/map_rewrite.h"
#include "pdt/pdt_patch.h"
#include "platform/file_system.h"
#include "session/fatal_error.h"

namespace {

void noteBackup(FilePrediction& file) {
  file.backupExists = backupTargetExists(file.name);
  platform::EntryKind kind = platform::EntryKind::Missing;
  file.backupBlocked = !platform::entryKind(file.name + ".bak", kind) && kind == platform::EntryKind::Folder;
}

// The picture's copy of the elevations, taken before the computation
// overwrites them with the codes.
MapPicture pictureOf(const ElevationGrid& elevations) {
  MapPicture picture;
  if (elevations.width > 0 && elevations.height > 0) {
    picture.width = elevations.width;
    picture.height = elevations.height;
  }
  const auto width = static_cast<std::size_t>(picture.width);
  picture.elevations.resize(width * static_cast<std::size_t>(picture.height));
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const std::string_view row = elevations.row(r);
    std::memcpy(picture.elevations.data() + static_cast<std::size_t>(r) * width, row.data(), width);
  }
  return picture;
}

void drawComputed(MapPicture& picture, const EmbankmentGrid& codes) {
  const auto width = static_cast<std::size_t>(picture.width);
  picture.sides.resize(picture.elevations.size());
  for (std::int32_t r = 0; r < picture.height; ++r) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(codes.row(r).data());
    std::uint8_t* sides = picture.sides.data() + static_cast<std::size_t>(r) * width;
    for (std::size_t c = 0; c < width; ++c) sides[c] = static_cast<std::uint8_t>(row[c] - kNoEmbankment);
  }
  picture.source = EmbankmentSource::Computed;
}

// Loaded as the run loads it, with its checks and errors; then, where an
// earlier entry's save wrote through a link to this file, what that save wrote.
LineList loadAsTheRunFindsIt(const FilePrediction& file, const std::vector<FilePrediction>& files) {
  LineList list;
  load(list, file.name);
  if (file.sameFileAs && files[*file.sameFileAs].written) list = parseLines(*files[*file.sameFileAs].written);
  return list;
}

void keepWritten(FilePrediction& file, const LineList& list) {
  if (file.keepWritten) file.written = formatLines(list);
}

void predictMap(FilePrediction& file, const std::vector<FilePrediction>& files) {
  LineList map = loadAsTheRunFindsIt(file, files);
  if (count(map) == 0) {
    file.outcome = FileOutcome::EmptySkipped;
    return;
  }
  switch (classifyMap(map)) {
    case MapKind::Submap:
      file.parent = get(map, 1);
      file.outcome = FileOutcome::SubmapIgnored;
      return;
    case MapKind::Corrupt:
      file.outcome = FileOutcome::CorruptSkipped;
      return;
    case MapKind::Main:
      break;
  }
  const MainMapLayout layout = readMainMapLayout(map);
  file.asked = layout.sectionLine >= 0;
  noteBackup(file);
  ElevationGrid elevations = decodeElevations(map, layout.header);
  MapPicture& picture = file.picture.emplace(pictureOf(elevations));
  EmbankmentGrid codes = computeEmbankments(std::move(elevations), layout.header);
  drawComputed(picture, codes);
  if (file.asked) compareSection(picture, map, layout.sectionLine);
  file.outcome = !file.asked ? FileOutcome::SectionAdded
                 : picture.staleHexes.empty() ? FileOutcome::AskedCurrent
                                              : FileOutcome::AskedStale;
  // The section goes into the lines as the run writes it: an old section
  // too short for the map stops the run here.
  writeSection(map, layout.header, layout.sectionLine, std::move(codes));
  keepWritten(file, map);
}

void predictPdt(FilePrediction& file, const std::vector<FilePrediction>& files) {
  LineList list = loadAsTheRunFindsIt(file, files);
  noteBackup(file);
  const std::vector<std::string> before = allLines(list);
  patchPdtLines(list);
  file.outcome = allLines(list) == before ? FileOutcome::AlreadyPatched : FileOutcome::Patched;
  keepWritten(file, list);
}

void predict(FilePrediction& file, const std::vector<FilePrediction>& files) {
  try {
    if (file.isMap) predictMap(file, files);
    else predictPdt(file, files);
  } catch (const FatalError& error) {
    file.outcome = FileOutcome::Stops;
    file.errorKind = kindName(error.kind);
    file.errorMessage = error.message;
  } catch (const std::bad_alloc&) {
    file.outcome = FileOutcome::Stops;
    file.errorKind = kindName(ErrorKind::OutOfMemoryError);
    file.errorMessage = "Out of memory";
    file.picture.reset();
  }
  if (file.outcome == FileOutcome::Stops) file.written.reset();
}

std::filesystem::path entryPath(const std::string& entry) {
  const std::string name = entryFileName(entry);
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Entries that are one file through a symbolic link, by where they lead.
// Hard links need nothing: a save replaces the entry it names, so the other
// names keep the old bytes.
void findSameFiles(std::vector<FilePrediction>& files) {
  std::vector<std::filesystem::path> targets(files.size());
  std::vector<bool> linked(files.size(), false);
  bool anyLink = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    linked[i] = std::filesystem::is_symlink(entryPath(files[i].name), error);
    anyLink = anyLink || linked[i];
  }
  if (!anyLink) return;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    targets[i] = std::filesystem::weakly_canonical(entryPath(files[i].name), error);
    if (error) targets[i].clear();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i; j-- > 0;) {
      if ((linked[i] || linked[j]) && !targets[i].empty() && targets[i] == targets[j]) {
        files[i].sameFileAs = j;
        files[j].keepWritten = true;
        break;
      }
    }
  }
}

}  // namespace

std::vector<FilePrediction> scanForPrediction() {
  std::vector<FilePrediction> files;
  // Both scans first, as the run makes them.
  std::vector<std::string> maps = scanFolder(".", "*.map");
  const std::vector<std::string> pdts = scanFolder(".", "*.pdt");
  maps.insert(maps.end(), pdts.begin(), pdts.end());
  files.resize(maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) {
    files[i].name = std::move(maps[i]);
    files[i].isMap = i + pdts.size() < maps.size();
  }
  findSameFiles(files);
  return files;
}

void predictFile(std::vector<FilePrediction>& files, std::size_t i) {
  FilePrediction& file = files[i];
  predict(file, files);
  file.drawn = file.picture.has_value();
  file.staleHexes = file.picture ? file.picture->staleHexes.size() : 0;
  for (std::size_t earlier = 0; earlier < i; ++earlier) {
    if (files[earlier].outcome == FileOutcome::Stops) file.outcome = FileOutcome::NotReached;
  }
}

std::vector<FilePrediction> predictFolder() {
  std::vector<FilePrediction> files = scanForPrediction();
  for (std::size_t i = 0; i < files.size(); ++i) predictFile(files, i);
  return files;
}

std::string entryFileName(const std::string& entry) {
  return entry.rfind(".\\", 0) == 0 ? entry.substr(2) : entry;
}

const char* outcomeCode(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::SectionAdded: return "section-added";
    case FileOutcome::AskedCurrent: return "asked-current";
    case FileOutcome::AskedStale: return "asked-stale";
    case FileOutcome::EmptySkipped: return "empty";
    case FileOutcome::SubmapIgnored: return "submap";
    case FileOutcome::CorruptSkipped: return "corrupt";
    case FileOutcome::Patched: return "patched";
    case FileOutcome::AlreadyPatched: return "already-patched";
    case FileOutcome::Stops: return "stops";
    case FileOutcome::NotReached: return "not-reached";
  }
  return "";
}

std::string outcomeText(const FilePrediction& file) {
  switch (file.outcome) {
    case FileOutcome::SectionAdded: return "gets an embankment section";
    case FileOutcome::AskedCurrent: return "asked about (already contains embankments); its section is current";
    case FileOutcome::AskedStale: {
      const std::size_t n = file.staleHexes;
      return "asked about (already contains embankments); its section is stale in " + std::to_string(n) +
             (n == 1 ? " hex" : " hexes");
    }
    case FileOutcome::EmptySkipped: return "empty: skipped";
    case FileOutcome::SubmapIgnored: return "submap of " + file.parent + ": ignored";
    case FileOutcome::CorruptSkipped: return "corrupt: skipped";
    case FileOutcome::Patched: return "patched";
    case FileOutcome::AlreadyPatched: return "already patched: the patch changes nothing";
    case FileOutcome::Stops:
      return std::string(file.asked ? "asked about, then " : "") + "stops the run: " + file.errorKind + ": " +
             file.errorMessage;
    case FileOutcome::NotReached: return "not reached";
  }
  return "";
}
