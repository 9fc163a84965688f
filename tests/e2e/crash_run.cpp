/*
 * Plants a set of input files, runs the program on them and reads a folder back as a map that can
 * be compared. plantFolder must come before runProgram, which works in the "scenario" folder made
 * there. The functions share only constants and the files on disk.
 */
#include "crash_run.h"

#include <sys/stat.h>

#include <fstream>

#include "fixtures/process_run.h"
#include "fixtures/text_helpers.h"
#include "harness.h"
#include "sample_files.h"

namespace e2e {

namespace fs = std::filesystem;

// c.map already holds a section: the run asks, and "A" answers for all.
const std::map<std::string, std::string> kFolder = {
    {"a.map", std::string(kMainMap)},
    {"b.map", "1\r\n3 1 5\r\nd2\r\nd3\r\nd4\r\n012\r\nx\r\n"},
    {"c.map", std::string(kMapWithSection)},
    {"p.pdt", pdtText()},
    {"q.pdt", pdtText() + "one more line\r\n"},
};
const std::vector<std::string> kArguments = {"/B", "/L"};
constexpr const char* kAnswers = "\nA\n\n";
const std::string kOutsideBytes = "beside the folder\n";

bool isTemporary(const std::string& name) { return name.starts_with(".bermifier-") && name.ends_with(".tmp"); }

Folder folderState(const fs::path& folder) {
  Folder state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    FileState file;
    // The mode keeps the file type bits, so a file swapped for a link with equal permissions still
    // compares as different.
    file.mode = info.st_mode;
    // lstat does not follow links, so a link is never read through; opening a FIFO here could
    // block.
    if (S_ISREG(info.st_mode)) file.bytes = readFile(entry.path());
    state[entry.path().filename().string()] = file;
  }
  return state;
}

RunEnd runProgram(const fs::path& root, const std::vector<std::string>& tracer) {
  ProcessRequest request;
  request.folder = root / "scenario";
  request.command = tracer;
  // The tracer's words stay in front, so it is what starts and the program's command becomes its
  // arguments.
  for (const std::string& part : commandFor(kArguments)) request.command.push_back(part);
  request.input = std::string(kAnswers);
  request.scratch = root;
  const ProcessEnd end = runProcess(request);
  return {end.status, end.out, end.err};
}

fs::path plantFolder(const TempFolder& scratch) {
  const fs::path root = scratch.path();
  fs::create_directory(root / "scenario");
  fs::create_directory(root / "outside");
  std::ofstream(root / "outside" / "kept", std::ios::binary) << kOutsideBytes;
  // Each temporary stream closes at the end of its statement, so the bytes are written out before
  // the path is returned.
  for (const auto& [name, bytes] : kFolder) std::ofstream(root / "scenario" / name, std::ios::binary) << bytes;
  return root;
}

}  // namespace e2e
