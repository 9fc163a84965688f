#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/posix_error.h"
#include "platform/retry_eintr_posix.h"

extern char** environ;

namespace platform {

namespace {

std::vector<std::string> splitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// VISUAL, then EDITOR, then vi; a blank setting counts as unset.
std::vector<std::string> editorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    if (const char* value = std::getenv(name)) {
      std::vector<std::string> words = splitAtBlanks(value);
      if (!words.empty()) return words;
    }
  }
  return {"vi"};
}

struct FoundProgram {
  std::string path;
  int error = 0;  // the system's code when there is no path
};

// Only absolute PATH entries: a downloaded folder never supplies the editor.
// A file of that name that may not be run is EACCES, as a shell reports it,
// unless a later entry holds one that may.
FoundProgram findOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  int error = ENOENT;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate = std::string(entry) + "/" + program;
      struct stat info {};
      if (retryEintr([&] { return ::stat(candidate.c_str(), &info); }) == 0 && S_ISREG(info.st_mode)) {
        if (retryEintr([&] { return ::access(candidate.c_str(), X_OK); }) == 0) return {candidate};
        error = EACCES;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {{}, error};
}

}  // namespace

ViewerRun runViewer(const std::string& fileName) {
  std::vector<std::string> words = editorCommand();
  words.push_back(fileName);

  ViewerRun run;
  run.commandLine = "\"" + words.front() + "\"";
  for (std::size_t i = 1; i < words.size(); ++i) run.commandLine += " " + words[i];

  const FoundProgram found = findOnPath(words.front());
  if (found.path.empty()) {
    run.error = errnoError(found.error);
    return run;
  }
  const std::string& program = found.path;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  restoreConsole();  // the editor gets the terminal as the user left it
  pid_t child = 0;
  const int spawnError = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawnError != 0) {
    run.error = errnoError(spawnError);
    return run;
  }
  int status = 0;
  if (retryEintr([&] { return ::waitpid(child, &status, 0); }) < 0) run.error = errnoError(errno);
  return run;
}

}  // namespace platform
