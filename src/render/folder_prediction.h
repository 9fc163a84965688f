#pragma once
// What a run of bermifier in the working folder will do to each file, found
// by the run's own steps (load, classify, header, decode, compute, section,
// patch) carried out in memory: nothing is asked, backed up or saved.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdt/pdt_patch.h"
#include "render/map_picture.h"

enum class FileOutcome {
  SectionAdded,    // a main map without a section gets one
  AskedCurrent,    // holds a section equal to the computed codes: asked
  AskedStale,      // holds a section that differs from them: asked
  EmptySkipped,
  SubmapIgnored,
  CorruptSkipped,
  Patched,
  AlreadyPatched,  // the patch changes no line (each is 0 already, or too short for it)
  Stops,           // the run ends here with a FatalError
  NotReached,      // an earlier file stops the run
};

struct FilePrediction {
  std::string name;  // the scan entry
  bool isMap = true;
  FileOutcome outcome = FileOutcome::NotReached;
  bool asked = false;         // a section is there: the question comes first
  std::string parent;         // a submap's line 1
  std::string errorKind;      // for Stops
  std::string errorMessage;
  std::string diagnosis;      // for Stops: where in the file, when the run's message does not say
  std::vector<PdtLinePatch> pdtLines;  // what the patch does to each of its lines
  bool backupExists = false;  // "/B" would skip the backup
  bool backupBlocked = false; // a folder has the backup name: "/B" would fail
  bool drawn = false;                 // a main map whose elevations decode
  std::size_t staleHexes = 0;         // where its section differs from the computed codes
  std::optional<MapPicture> picture;  // the drawing, until the page has taken it
  // An earlier entry that reaches the same file through a symbolic link:
  // the run's save of that one writes through, so this one reads what it wrote.
  std::optional<std::size_t> sameFileAs;
  bool keepWritten = false;           // a later entry is the same file
  std::optional<std::string> written; // the bytes the run saves, when kept
};

// The scan entry's own name: ".\a.map" gives "a.map".
std::string entryFileName(const std::string& entry);
// That name as the page shows it: every character a screen would hide or
// reorder escaped, so that two names never look the same.
std::string shownName(const std::string& entry);

// The files a run takes, in its order: the maps of the working folder in
// scan order, then its parameter files, none predicted yet.
std::vector<FilePrediction> scanForPrediction();

// Predicts files[i] for a run whose answer to the question processes the
// map (Y or A); every earlier file must have been predicted.
void predictFile(std::vector<FilePrediction>& files, std::size_t i);

// The whole folder at once.
std::vector<FilePrediction> predictFolder();

// "gets an embankment section", "stops the run: ListIndexError: ...", ...
std::string outcomeText(const FilePrediction& file);
// The whole folder's run in a sentence or two, counts in the right number;
// and what "/B" does with the file's backup, when that is worth a word.
std::string summaryText(const std::vector<FilePrediction>& files);
std::string backupNote(const FilePrediction& file);
// A short word for the outcome, for the page's styles and scripts.
const char* outcomeCode(FileOutcome outcome);
