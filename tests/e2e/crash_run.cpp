#include "crash_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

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
    file.mode = info.st_mode;
    if (S_ISREG(info.st_mode)) file.bytes = readFile(entry.path());
    state[entry.path().filename().string()] = file;
  }
  return state;
}

RunEnd runProgram(const fs::path& root, const std::vector<std::string>& tracer) {
  const fs::path in = root / "stdin", out = root / "stdout", err = root / "stderr";
  std::ofstream(in, std::ios::binary) << kAnswers;
  std::vector<std::string> command = tracer;
  for (const std::string& part : commandFor(kArguments)) command.push_back(part);
  std::vector<std::string> environment = environmentWith({});
  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(in.c_str(), O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || errFd < 0) ::_exit(125);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    execIn(root / "scenario", std::move(command), std::move(environment));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunEnd end;
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end.out = readFile(out);
  end.err = readFile(err);
  return end;
}

fs::path plantFolder() {
  std::string pattern = (fs::temp_directory_path() / "bermifier-crash-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path root = pattern;
  fs::create_directory(root / "scenario");
  fs::create_directory(root / "outside");
  std::ofstream(root / "outside" / "kept", std::ios::binary) << kOutsideBytes;
  for (const auto& [name, bytes] : kFolder) std::ofstream(root / "scenario" / name, std::ios::binary) << bytes;
  return root;
}


}  // namespace e2e
