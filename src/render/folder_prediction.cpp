/*
 * Predicts, entry by entry, what a run over the current folder would do to its maps and parameter
 * files, and words the result. scanForPrediction lists the entries and links those that share one
 * file; predictFile then carries an entry through the run's own load, plan, compute and write
 * steps, keeping the would-be bytes in memory. A FatalError from a step becomes a stored outcome
 * with its diagnosis. Entries must be predicted in list order, since each looks back at the
 * outcomes and kept bytes of earlier ones. The text functions at the end read only the finished
 * predictions.
 */
#include "render/folder_prediction.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "files/backup.h"
#include "files/folder_scan.h"
#include "files/line_list.h"
#include "maps/embankments.h"
#include "maps/map_file.h"
#include "maps/map_plan.h"
#include "maps/map_rewrite.h"
#include "pdt/pdt_patch.h"
#include "platform/file_place.h"
#include "platform/file_system.h"
#include "platform/shown_text.h"
#include "session/fatal_error.h"

namespace {

// Blocked means the lookup of the .bak name succeeded and found a folder there; a failed lookup
// leaves it false.
void noteBackup(FilePrediction& file) {
  file.backupExists = backupTargetExists(file.name);
  platform::EntryKind kind = platform::EntryKind::Missing;
  file.backupBlocked = !platform::entryKind(file.name + ".bak", kind) && kind == platform::EntryKind::Folder;
}

// Loaded as the run loads it, with its checks and errors; then, where an
// earlier entry's save wrote through a link to this file, what that save wrote.
LineList loadAsTheRunFindsIt(const FilePrediction& file, const std::vector<FilePrediction>& files) {
  // The load from disk comes first even when its lines are then replaced, so that its checks can
  // still stop the prediction. An earlier entry that was skipped or stopped has nothing in
  // written, and the lines from disk stand.
  LineList list;
  load(list, file.name);
  if (file.sameFileAs && files[*file.sameFileAs].written) list = parseLines(*files[*file.sameFileAs].written);
  return list;
}

// Only entries that a later one shares a file with are flagged by findSameFiles; for the rest the
// formatted copy would be memory nobody reads.
void keepWritten(FilePrediction& file, const LineList& list) {
  if (file.keepWritten) file.written = formatLines(list);
}

// The steps that can stop the run, each with where in the file it stopped.
MapPlan planOrDiagnose(FilePrediction& file, const LineList& map) {
  try {
    return planMap(map);
  } catch (const FatalError&) {
    // The count is tested first, so headerFault is asked only about a map that has a second line.
    // The rethrow leaves kind and message to predict, which records them beside this diagnosis.
    file.diagnosis = count(map) < 2 ? "no header after the first line" : "line 2: " + headerFault(map);
    throw;
  }
}

// A map whose elevations stop the run still shows what of it can be read.
ElevationGrid decodeOrDiagnose(FilePrediction& file, const LineList& map, const MapHeader& header) {
  try {
    return decodeElevations(map, header);
  } catch (const FatalError& error) {
    file.diagnosis = elevationsFault(map, header, error);
    // The picture is stored before the rethrow and survives it, because predict keeps file.picture
    // on a FatalError. With a part of height 3 the diagnosis ends in "the first 3 rows, whole, are
    // drawn".
    std::optional<MapPicture> part = readablePart(map, header);
    if (part) {
      file.diagnosis += "; " + (part->height == 1 ? std::string("the first row, whole, is drawn")
                                                  : "the first " + std::to_string(part->height) +
                                                        " rows, whole, are drawn");
      file.picture = std::move(part);
    }
    throw;
  }
}

void writeOrDiagnose(FilePrediction& file, LineList& map, const MapPlan& plan, EmbankmentGrid codes) {
  const std::int32_t marker = plan.layout.sectionLine;
  try {
    writeSection(map, plan.layout.header, marker, std::move(codes));
  } catch (const FatalError&) {
    file.diagnosis = "the embankment section at line " + std::to_string(std::int64_t{marker} + 1) + " needs " +
                     std::to_string(plan.layout.header.height) + " rows, the file has " +
                     std::to_string(count(map)) + " lines";
    throw;
  }
}

void predictMap(FilePrediction& file, const std::vector<FilePrediction>& files) {
  LineList map = loadAsTheRunFindsIt(file, files);
  const MapPlan plan = planOrDiagnose(file, map);
  // The three skipping cases return before noteBackup and keepWritten, so such a map carries no
  // backup finding and no written bytes.
  switch (plan.step) {
    case MapStep::SkipEmpty: file.outcome = FileOutcome::EmptySkipped; return;
    case MapStep::IgnoreSubmap:
      file.parent = get(map, 1);
      file.outcome = FileOutcome::SubmapIgnored;
      return;
    case MapStep::SkipCorrupt: file.outcome = FileOutcome::CorruptSkipped; return;
    case MapStep::Process: break;
  }
  const MapHeader& header = plan.layout.header;
  // Set before any step below can throw, so that outcomeText can say "asked about, then" for a map
  // that stops later.
  file.asked = plan.asks();
  noteBackup(file);
  ElevationGrid elevations = decodeOrDiagnose(file, map, header);
  // The picture is taken from the elevations before they are moved into computeEmbankments on the
  // next line; swapping the two would draw from a moved-from grid.
  MapPicture& picture = file.picture.emplace(pictureOfElevations(elevations));
  EmbankmentGrid codes = computeEmbankments(std::move(elevations), header);
  drawComputed(picture, codes);
  // The old section has to be compared while the map still holds it and codes is still intact:
  // writeOrDiagnose changes the lines and consumes the codes.
  if (file.asked) compareSection(picture, map, plan.layout.sectionLine, codes);
  // Provisional until the write succeeds: if writeOrDiagnose throws, predict replaces it with
  // Stops, while the picture and its stale hexes remain.
  file.outcome = !file.asked ? FileOutcome::SectionAdded
                 : picture.staleHexes.empty() ? FileOutcome::AskedCurrent
                                              : FileOutcome::AskedStale;
  // The section goes into the lines as the run writes it: an old section
  // too short for the map stops the run here.
  writeOrDiagnose(file, map, plan, std::move(codes));
  keepWritten(file, map);
}

void predictPdt(FilePrediction& file, const std::vector<FilePrediction>& files) {
  LineList list = loadAsTheRunFindsIt(file, files);
  // Noted before planning, so the finding is there even when the patch stops the run.
  noteBackup(file);
  std::vector<PdtLinePatch> patch;
  try {
    patch = planPdtPatch(list);
  } catch (const FatalError&) {
    file.diagnosis = "the patch reaches line 17 (it sets word " + std::to_string(kPatchedWord) +
                     " of lines 8, 9, 10 and 17), the file has " + std::to_string(count(list)) +
                     (count(list) == 1 ? " line" : " lines");
    throw;
  }
  // Copied, not moved, because patchText words these lines later and applyPdtPatch takes the
  // original.
  file.pdtLines = patch;
  const bool changes = std::any_of(patch.begin(), patch.end(),
                                   [](const PdtLinePatch& line) { return line.change == PdtLineChange::Patched; });
  // One patched line is enough for Patched. Lines that are already 0 or lack the word do not count
  // as changes, so a file with only those is AlreadyPatched.
  file.outcome = changes ? FileOutcome::Patched : FileOutcome::AlreadyPatched;
  applyPdtPatch(list, std::move(patch));
  keepWritten(file, list);
}

// Turns the two expected exceptions into a Stops outcome, so one failing entry does not end the
// prediction of the others. Any other exception passes through to the caller.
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
    // After running out of memory the picture is given up, unlike after a FatalError, where what
    // was drawn is kept.
    file.picture.reset();
  }
  // A stopped entry must not hand bytes to a later entry that shares its file; that one then works
  // from what is on disk.
  if (file.outcome == FileOutcome::Stops) file.written.reset();
}

// Entries that are one file through a symbolic link, by the entry their
// links end at. Hard links need nothing: a save replaces the entry it names,
// so the other names keep the old bytes.
void findSameFiles(std::vector<FilePrediction>& files) {
  std::vector<std::optional<platform::EntryPlace>> places(files.size());
  bool anyLink = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    platform::EntryPlace place;
    // A true result means the place could not be found out; the slot stays empty and the entry
    // matches nothing.
    if (platform::placeOf(entryFileName(files[i].name), place)) continue;
    anyLink = anyLink || place.throughLink;
    places[i] = std::move(place);
  }
  if (!anyLink) return;
  const auto same = [](const platform::EntryPlace& a, const platform::EntryPlace& b) {
    return (a.throughLink || b.throughLink) && a.folder == b.folder && a.name == b.name;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Searches backwards for the nearest earlier match, so successive saves chain: if entries 0, 2
    // and 5 are one file, 2 points to 0 and 5 to 2. The decrement inside the condition lets the
    // unsigned index stop after 0, and gives no pass at all for i = 0.
    for (std::size_t j = i; j-- > 0;) {
      if (places[i] && places[j] && same(*places[i], *places[j])) {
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
    // maps now holds both lists, maps first. With 3 maps and 2 parameter files the size is 5:
    // index 2 gives 4 < 5, a map; index 3 gives 5 < 5, a parameter file.
    files[i].isMap = i + pdts.size() < maps.size();
  }
  // Has to precede every predictFile call, since keepWritten must be set by the time the earlier
  // entry of a pair is predicted.
  findSameFiles(files);
  return files;
}

// Call with i ascending from 0. An entry after a stop is still predicted in full, picture and
// diagnosis included, and only its outcome becomes NotReached. Thus if entries 2 and 4 would both
// stop, only 2 keeps Stops.
void predictFile(std::vector<FilePrediction>& files, std::size_t i) {
  FilePrediction& file = files[i];
  predict(file, files);
  file.drawn = file.picture.has_value();
  // Copied out of the picture so that outcomeText can give the number without needing the picture
  // itself.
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
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. One prefix is removed; a name without it comes back unchanged.
  return entry.rfind(".\\", 0) == 0 ? entry.substr(2) : entry;
}

std::string shownName(const std::string& entry) { return platform::escapedText(entryFileName(entry)); }


// The switch has no default, so a compiler that checks enum switches can point out a missing
// outcome; the empty string is for values outside the enum.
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

namespace {

// "line 8", "lines 8 and 9", "lines 8, 9 and 10": as an editor counts them.
std::string lineList(const std::vector<std::int64_t>& indexes) {
  std::string text = indexes.size() == 1 ? "line " : "lines ";
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    // "and" goes before the last item only, a comma before the others. Callers pass at least one
    // index; an empty list would give a bare "lines ".
    if (k > 0) text += k + 1 == indexes.size() ? " and " : ", ";
    text += std::to_string(indexes[k] + 1);
  }
  return text;
}

// What the patch does to each line, grouped: set, already 0, out of reach.
std::string patchText(const FilePrediction& file) {
  std::vector<std::int64_t> set, zero;
  std::string tooShort;
  for (const PdtLinePatch& line : file.pdtLines) {
    switch (line.change) {
      case PdtLineChange::Patched: set.push_back(line.index); break;
      case PdtLineChange::AlreadyZero: zero.push_back(line.index); break;
      case PdtLineChange::NoSuchWord:
        tooShort += (tooShort.empty() ? "" : ", ") + lineList({line.index}) + " has " + std::to_string(line.words) +
                    (line.words == 1 ? " word" : " words");
        break;
    }
  }
  const std::string word = "word " + std::to_string(kPatchedWord);
  std::vector<std::string> parts;
  if (!set.empty()) parts.push_back(word + " set to 0 on " + lineList(set));
  if (!zero.empty()) parts.push_back(word + " already 0 on " + lineList(zero));
  if (!tooShort.empty()) {
    parts.push_back(tooShort + ": no " + word + " to patch (only spaces separate words)");
  }
  // The opening follows the same rule as predictPdt: any line set makes it "patched", even if
  // other lines are too short. The warning that the patch cannot apply needs a short line and none
  // set.
  std::string text = set.empty() ? (tooShort.empty() ? "unchanged: " : "unchanged, the patch cannot apply: ")
                                 : "patched: ";
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k > 0 ? "; " : "") + parts[k];
  return text;
}

}  // namespace

// Only exactly 1 takes the singular, so zero reads "0 maps get".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string summaryText(const std::vector<FilePrediction>& files) {
  if (files.empty()) {
    return "This folder holds no map (*.map) and no parameter file (*.pdt): a run here processes nothing.";
  }
  // Indexed by the numeric value of the outcome, so a FileOutcome of 10 or more would write past
  // the end: the size has to grow with the enum.
  std::array<std::size_t, 10> counts{};
  const FilePrediction* stop = nullptr;
  for (const FilePrediction& file : files) {
    ++counts[static_cast<std::size_t>(file.outcome)];
    if (file.outcome == FileOutcome::Stops && stop == nullptr) stop = &file;
  }
  const auto n = [&counts](std::initializer_list<FileOutcome> outcomes) {
    std::size_t sum = 0;
    for (const FileOutcome outcome : outcomes) sum += counts[static_cast<std::size_t>(outcome)];
    return sum;
  };
  std::string text = "A run of bermifier here, answering Y or A where it asks: ";
  text += counted(n({FileOutcome::SectionAdded}), "map gets", "maps get") + " a section, ";
  // With two current maps and one stale this reads "3 are asked about (1 of them stale)"; the
  // stale ones are part of the first number, not added to it.
  text += counted(n({FileOutcome::AskedCurrent, FileOutcome::AskedStale}), "is", "are") + " asked about (" +
          std::to_string(n({FileOutcome::AskedStale})) + " of them stale), ";
  text += std::to_string(n({FileOutcome::EmptySkipped, FileOutcome::CorruptSkipped})) + " skipped, ";
  text += counted(n({FileOutcome::SubmapIgnored}), "submap", "submaps") + " ignored, ";
  text += counted(n({FileOutcome::Patched}), "parameter file", "parameter files") + " patched, " +
          std::to_string(n({FileOutcome::AlreadyPatched})) + " left unchanged. ";
  if (stop == nullptr) return text + "It runs to the end.";
  return text + "It stops at " + shownName(stop->name) + " with " + stop->errorKind + ": " + stop->errorMessage +
         "; files before it stay written, " + counted(n({FileOutcome::NotReached}), "after it is", "after it are") +
         " not reached.";
}

std::string backupNote(const FilePrediction& file) {
  // The run never gets to such an entry, so whatever noteBackup found for it has no effect.
  if (file.outcome == FileOutcome::NotReached) return {};
  const std::string backup = shownName(file.name) + ".bak";
  if (file.backupExists) return backup + " exists: /B skips the backup";
  if (file.backupBlocked) {
    return "a folder is named " + backup +
           (file.isMap ? ": the backup fails and /B ends the run here" : ": the backup fails, /B warns and patches");
  }
  return {};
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
    // The parent's name is a line taken from the map file itself, so it is escaped before being
    // shown.
    case FileOutcome::SubmapIgnored: return "submap of " + platform::escapedText(file.parent) + ": ignored";
    case FileOutcome::CorruptSkipped: return "corrupt: skipped";
    case FileOutcome::Patched:
    case FileOutcome::AlreadyPatched: return patchText(file);
    case FileOutcome::Stops:
      // The diagnosis is empty when no step wrote one, as when the load itself fails; the
      // parentheses are then left out.
      return std::string(file.asked ? "asked about, then " : "") + "stops the run: " + file.errorKind + ": " +
             file.errorMessage + (file.diagnosis.empty() ? "" : " (" + file.diagnosis + ")");
    case FileOutcome::NotReached: return "not reached";
  }
  return "";
}
