#pragma once
// The representative run that the crash matrix ends at every system call and
// the power-cut check cuts at every point: its folder, its answers, and how
// a folder stands.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"

namespace e2e {

// Three maps, one of them asked about, two parameter files; "/B /L".
extern const std::map<std::string, std::string> kFolder;
extern const std::vector<std::string> kArguments;
extern const std::string kOutsideBytes;

// The program's own temporaries: a kill leaves them, named so that no scan
// ever takes one for a map, a parameter file or a backup.
bool isTemporary(const std::string& name);

struct FileState {
  std::string bytes;
  unsigned mode = 0;
  bool operator==(const FileState&) const = default;
};
using Folder = std::map<std::string, FileState>;

// Every entry of a folder, regular files with their bytes and mode; anything
// else shows as a mode alone.
Folder folderState(const std::filesystem::path& folder);

struct RunEnd {
  int status = -1;
  std::string out, err;
};

// The program (under `tracer` when it is not empty) in `root`/scenario, the
// answers on standard input; its output beside the folder.
RunEnd runProgram(const std::filesystem::path& root, const std::vector<std::string>& tracer);

// In a fresh folder, "scenario" with the representative files and an
// untouched "outside" beside it; the folder's path.
std::filesystem::path plantFolder(const TempFolder& scratch);

}  // namespace e2e
