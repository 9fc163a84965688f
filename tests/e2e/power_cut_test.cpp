// The representative run of the crash matrix, cut by a power failure at
// every point: every state the disk may be left in holds each map and
// parameter file under its name with its old bytes or its complete new
// bytes, and each backup absent or complete.
//
// The model of the file system is the one POSIX promises and nothing more
// (no ordering of a journal, no flush on rename as some file systems add):
// - a file's bytes are certain once an fsync or fdatasync of it returned;
//   bytes written since may be lost, kept, or kept in part (a torn file:
//   never acceptable where the old or the new bytes are needed);
// - a name's creation, rename, link or removal is certain once its folder
//   was flushed; each such step since may be lost or kept, independently of
//   the others (a rename kept gives the new name the file it named then);
// - the planted files were certain before the run.
// The run is traced once (strace, every file call with its bytes); the
// states after each call that changes a file or a name are those of every
// subset of the unflushed name steps times every choice of the unflushed
// files' bytes. The unflushed steps are bounded: more of them than
// kMostUnflushedSteps is a failure of its own (the program flushes its
// folder before it waits and after each save or backup, so only a few are
// ever open), and counting the states of the bytes needs no enumeration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crash_run.h"
#include "fixtures/text_helpers.h"
#include "harness.h"
#include "prompt_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostUnflushedSteps = 16;
// Where flushes are left out on purpose, damage shows long before.
constexpr std::size_t kMostUnflushedStepsWithoutFlushes = 10;

// One traced call: its name, its arguments as written, what it returned.
struct Call {
  std::string name;
  std::vector<std::string> arguments;
  long result = -1;
  std::string resultPath;  // the path of a returned descriptor
};

int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// strace -xx writes every byte of a string or a path as \xNN.
std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// Every quoted string in `text`, unescaped, in order.
std::vector<std::string> quotedStrings(std::string_view text) {
  std::vector<std::string> all;
  for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at)) {
    const std::size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos) break;
    all.push_back(unescape(text.substr(at + 1, end - at - 1)));
    at = end + 1;
  }
  return all;
}

// The path strace -y shows behind a descriptor: "3<...>" or "AT_FDCWD<...>".
std::string pathBehind(std::string_view text) {
  const std::size_t open = text.find('<');
  const std::size_t close = text.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return unescape(text.substr(open + 1, close - open - 1));
}

long leadingNumber(std::string_view text) { return std::strtol(std::string(text).c_str(), nullptr, 10); }

std::optional<Call> parseCall(std::string line) {
  // "PID name(arguments) = result"
  // The process ID is padded to a width of its own.
  if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
    line.erase(0, line.find_first_not_of("0123456789"));
    line.erase(0, line.find_first_not_of(' '));
  }
  const std::size_t paren = line.find('(');
  const std::size_t equals = line.rfind(") = ");
  if (paren == std::string::npos || equals == std::string::npos || line.find("resumed>") != std::string::npos) {
    return std::nullopt;
  }
  Call call;
  call.name = line.substr(0, paren);
  const std::string result = line.substr(equals + 4);
  call.result = leadingNumber(result);
  call.resultPath = pathBehind(result);
  // Arguments split at the commas outside brackets and quotes.
  const std::string_view inside = std::string_view(line).substr(paren + 1, equals - paren - 1);
  int depth = 0;
  bool inQuotes = false;
  std::string current;
  for (const char c : inside) {
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && (c == '[' || c == '{' || c == '<')) ++depth;
    if (!inQuotes && (c == ']' || c == '}' || c == '>')) --depth;
    if (!inQuotes && depth == 0 && c == ',') {
      call.arguments.push_back(current);
      current.clear();
      continue;
    }
    if (!(current.empty() && c == ' ')) current += c;
  }
  call.arguments.push_back(current);
  return call;
}

// What the disk holds of a file: `durable` is certain, `current` is what
// the program wrote.
struct File {
  std::string durable, current;
  bool dirty() const { return durable != current; }
};

// A step on a name, certain only once the folder is flushed.
struct NameStep {
  enum { Create, Rename, Link, Unlink } kind;
  std::string from, to;  // from: Rename's old name; to: the name made or removed
  int file = -1;
};

struct Opened {
  int file = -1;  // -1: a folder, or a file beyond the scenario folder
  bool folder = false;
  long offset = 0;
};

// Which flushes the model takes as made: all of them for the program as it
// is; without one kind, the check must find damage, or it proves nothing.
struct Flushes {
  bool files = true, folders = true;
};

class Disk {
 public:
  Disk(const fs::path& folder, const std::map<std::string, std::string>& planted, Flushes flushes)
      : folder_(folder.string()), flushes_(flushes) {
    for (const auto& [name, bytes] : planted) {
      files_.push_back({bytes, bytes});
      names_[name] = durableNames_[name] = static_cast<int>(files_.size()) - 1;
    }
  }

  // Applies a call; false when it changed nothing the check looks at.
  bool apply(const Call& call, std::string& unmodelled) {
    if (call.result < 0) return false;
    const auto& a = call.arguments;
    if (call.name == "openat" || call.name == "open" || call.name == "creat") {
      const std::string flags = call.name == "openat" ? a.at(2) : call.name == "open" ? a.at(1) : "O_CREAT|O_TRUNC";
      Opened opened;
      opened.folder = call.resultPath == folder_;
      const std::optional<std::string> name = nameIn(call.resultPath);
      bool changed = false;
      if (name) {
        if (!names_.contains(*name)) {
          if (flags.find("O_CREAT") == std::string::npos) return false;
          files_.push_back({});
          names_[*name] = static_cast<int>(files_.size()) - 1;
          steps_.push_back({NameStep::Create, "", *name, names_[*name]});
          changed = true;
        }
        opened.file = names_[*name];
        if (flags.find("O_TRUNC") != std::string::npos && !files_[opened.file].current.empty()) {
          files_[opened.file].current.clear();
          changed = true;
        }
      }
      opened_[static_cast<int>(call.result)] = opened;
      return changed;
    }
    if (call.name == "close") {
      opened_.erase(static_cast<int>(leadingNumber(a.at(0))));
      return false;
    }
    if (call.name == "write" || call.name == "writev" || call.name == "pwrite64") {
      Opened* opened = openedBy(a.at(0));
      if (opened == nullptr || opened->file < 0) return false;
      std::string bytes;
      for (const std::string& piece : quotedStrings(a.at(1))) bytes += piece;
      bytes.resize(static_cast<std::size_t>(call.result));
      const long at = call.name == "pwrite64" ? leadingNumber(a.at(3)) : opened->offset;
      std::string& content = files_[opened->file].current;
      if (content.size() < static_cast<std::size_t>(at) + bytes.size()) content.resize(at + bytes.size());
      content.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
      if (call.name != "pwrite64") opened->offset = at + call.result;
      return true;
    }
    if (call.name == "lseek") {
      if (Opened* opened = openedBy(a.at(0))) opened->offset = call.result;
      return false;
    }
    if (call.name == "ftruncate") {
      Opened* opened = openedBy(a.at(0));
      if (opened == nullptr || opened->file < 0) return false;
      files_[opened->file].current.resize(static_cast<std::size_t>(leadingNumber(a.at(1))));
      return true;
    }
    if (call.name == "fsync" || call.name == "fdatasync") {
      Opened* opened = openedBy(a.at(0));
      if (opened == nullptr) return false;
      if (opened->folder && flushes_.folders) {
        durableNames_ = namesWith(steps_, ~0ull);
        steps_.clear();
      } else if (opened->file >= 0 && flushes_.files) {
        files_[opened->file].durable = files_[opened->file].current;
      }
      return true;
    }
    if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2" || call.name == "link" ||
        call.name == "linkat") {
      const bool at = call.name.ends_with("at") || call.name == "renameat2";
      const std::optional<std::string> from = nameIn(resolve(at ? a.at(0) : "", at ? a.at(1) : a.at(0)));
      const std::optional<std::string> to = nameIn(resolve(at ? a.at(2) : "", at ? a.at(3) : a.at(1)));
      if (!from || !to || !names_.contains(*from)) return false;
      const int file = names_[*from];
      const bool link = call.name.starts_with("link");
      if (!link) names_.erase(*from);
      names_[*to] = file;
      steps_.push_back({link ? NameStep::Link : NameStep::Rename, *from, *to, file});
      return true;
    }
    if (call.name == "unlink" || call.name == "unlinkat") {
      const bool at = call.name == "unlinkat";
      const std::optional<std::string> name = nameIn(resolve(at ? a.at(0) : "", at ? a.at(1) : a.at(0)));
      if (!name || !names_.contains(*name)) return false;
      names_.erase(*name);
      steps_.push_back({NameStep::Unlink, "", *name, -1});
      return true;
    }
    static const std::set<std::string> copies = {"copy_file_range", "sendfile", "splice", "fallocate"};
    if (copies.contains(call.name)) unmodelled = call.name;
    return false;
  }

  const std::vector<NameStep>& unflushed() const { return steps_; }
  const File& file(int index) const { return files_[static_cast<std::size_t>(index)]; }

  // The names on the disk when the steps in `kept` (bit i: step i) lasted.
  std::map<std::string, int> namesWith(const std::vector<NameStep>& steps, unsigned long long kept) const {
    std::map<std::string, int> names = durableNames_;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (((kept >> i) & 1) == 0) continue;
      const NameStep& step = steps[i];
      switch (step.kind) {
        case NameStep::Create:
        case NameStep::Link: names[step.to] = step.file; break;
        case NameStep::Rename:
          if (names.contains(step.from) && names[step.from] == step.file) names.erase(step.from);
          names[step.to] = step.file;
          break;
        case NameStep::Unlink: names.erase(step.to); break;
      }
    }
    return names;
  }

 private:
  // The name of a path directly in the scenario folder.
  std::optional<std::string> nameIn(const std::string& path) const {
    const std::string normal = fs::path(path).lexically_normal().string();
    if (!normal.starts_with(folder_ + "/")) return std::nullopt;
    const std::string name = normal.substr(folder_.size() + 1);
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    return name;
  }

  // A path argument relative to a descriptor argument ("AT_FDCWD<...>",
  // "3<...>"), or to the working folder (the scenario's) when there is none.
  std::string resolve(const std::string& folderArgument, const std::string& pathArgument) const {
    const std::vector<std::string> strings = quotedStrings(pathArgument);
    const std::string path = strings.empty() ? std::string() : strings.front();
    if (path.starts_with("/")) return path;
    const std::string base = folderArgument.empty() ? folder_ : pathBehind(folderArgument);
    return base + "/" + path;
  }

  Opened* openedBy(const std::string& argument) {
    const auto it = opened_.find(static_cast<int>(leadingNumber(argument)));
    return it == opened_.end() ? nullptr : &it->second;
  }

  std::string folder_;
  Flushes flushes_;
  std::vector<File> files_;
  std::map<std::string, int> names_, durableNames_;
  std::vector<NameStep> steps_;
  std::map<int, Opened> opened_;
};

// The names the check looks at: the planted files and their backups.
bool isChecked(const std::string& name) {
  return kFolder.contains(name) || (name.ends_with(".bak") && kFolder.contains(name.substr(0, name.size() - 4)));
}

// Whether `bytes` (nullopt: torn) may stand under `name` after a cut.
bool acceptable(const std::string& name, const std::optional<std::string>& bytes, const Folder& after) {
  if (kFolder.contains(name)) return bytes && (*bytes == kFolder.at(name) || *bytes == after.at(name).bytes);
  const std::string original = name.ends_with(".bak") ? name.substr(0, name.size() - 4) : "";
  if (kFolder.contains(original)) return bytes && *bytes == kFolder.at(original);
  return true;  // the report and the temporaries may hold anything
}

struct Tally {
  unsigned long long states = 0, damaged = 0;
  std::vector<std::string> examples;
};

// Counts the states of one set of names: each file under a checked name
// whose bytes are not all certain is old, new or torn, one choice per file
// (a file under two names is the same file under both).
void countStates(const Disk& disk, const std::map<std::string, int>& names, const Folder& after,
                 const std::string& where, Tally& tally) {
  std::map<int, std::vector<std::string>> checked;  // file -> the checked names it stands under
  bool missing = false;
  for (const auto& [name, bytes] : kFolder) {
    if (!names.contains(name)) missing = true;
  }
  for (const auto& [name, file] : names) {
    if (isChecked(name)) checked[file].push_back(name);
  }
  unsigned long long states = 1, good = 1;
  for (const auto& [index, under] : checked) {
    const File& file = disk.file(index);
    std::vector<std::optional<std::string>> choices = {file.durable};
    if (file.dirty()) choices = {file.durable, file.current, std::nullopt};
    unsigned long long fine = 0;
    for (const auto& choice : choices) {
      bool all = true;
      for (const std::string& name : under) all = all && acceptable(name, choice, after);
      fine += all;
    }
    states *= choices.size();
    good *= fine;
    if (fine < choices.size() && tally.examples.size() < 10) {
      tally.examples.push_back(where + ": " + under.front() + (file.dirty() ? " not yet flushed" : " wrong"));
    }
  }
  // A file the run backs up is replaced only once its backup lasts.
  for (const auto& [name, bytes] : kFolder) {
    const auto it = names.find(name);
    if (missing || it == names.end() || !after.contains(name + ".bak") || names.contains(name + ".bak")) continue;
    if (disk.file(it->second).durable != bytes || disk.file(it->second).dirty()) {
      missing = true;
      if (tally.examples.size() < 10) tally.examples.push_back(where + ": " + name + " replaced, its backup lost");
    }
  }
  if (missing) {
    good = 0;
    if (tally.examples.size() < 10) tally.examples.push_back(where + ": a map or parameter file is missing or unbacked");
  }
  tally.states += states;
  tally.damaged += states - good;
}

// Every state a cut may leave after each point of the traced run.
Tally statesAfterACut(const std::string& traced, const fs::path& folder, const Folder& after, Flushes flushes,
                      std::size_t& points, std::size_t& mostUnflushed) {
  Disk disk(folder, kFolder, flushes);
  Tally tally;
  countStates(disk, disk.namesWith({}, 0), after, "before the run", tally);
  std::istringstream lines(traced);
  for (std::string line; std::getline(lines, line);) {
    const std::optional<Call> call = parseCall(line);
    if (!call) continue;
    std::string unmodelled;
    const bool changed = disk.apply(*call, unmodelled);
    EXPECT_TRUE(unmodelled.empty()) << "the model has no rule for " << unmodelled << ": " << line.substr(0, 200);
    if (!changed) continue;
    ++points;
    const std::vector<NameStep>& steps = disk.unflushed();
    mostUnflushed = std::max(mostUnflushed, steps.size());
    const bool asMade = flushes.files && flushes.folders;
    if (steps.size() > (asMade ? kMostUnflushedSteps : kMostUnflushedStepsWithoutFlushes)) {
      if (asMade) ADD_FAILURE() << "more name steps unflushed than the check counts through, at " << line.substr(0, 200);
      break;
    }
    const std::string where = "after " + call->name + " #" + std::to_string(points);
    for (unsigned long long kept = 0; kept < (1ull << steps.size()); ++kept) {
      countStates(disk, disk.namesWith(steps, kept), after, where, tally);
    }
  }
  return tally;
}

bool straceAvailable() { return std::system("strace -V >/dev/null 2>&1") == 0; }

TEST(PowerCut, EveryStateACutCanLeaveHoldsOldOrNewFilesAndWholeBackups) {
  if (testingWindowsBuild()) GTEST_SKIP() << "system calls are traced on the POSIX build";
  if (!straceAvailable()) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  if (underAddressSanitizer()) GTEST_SKIP() << "the sanitizer's runtime writes files of its own";
  const TempFolder scratch;
  const fs::path root = plantFolder(scratch);
  const fs::path trace = root / "trace";
  const RunEnd end = runProgram(root, {"strace", "-f", "-qq", "-y", "-xx", "-s", "1000000", "-e", "abbrev=none",
                                       "-e", "signal=none", "-o", trace.string(), "-e",
                                       "trace=openat,open,creat,close,write,writev,pwrite64,lseek,ftruncate,fsync,"
                                       "fdatasync,rename,renameat,renameat2,link,linkat,unlink,unlinkat,"
                                       "copy_file_range,sendfile,splice,fallocate"});
  ASSERT_EQ(end.status, 0) << end.err;
  const Folder after = folderState(root / "scenario");

  const fs::path folder = fs::canonical(root / "scenario");
  const std::string traced = readFile(trace);
  std::size_t points = 0, mostUnflushed = 0;
  const Tally tally = statesAfterACut(traced, folder, after, {}, points, mostUnflushed);
  // The check sees the faults it is there for: saves and backups linked
  // before their bytes are flushed, or replacing a file before its
  // backup's name lasts.
  std::size_t ignoredPoints = 0, ignoredSteps = 0;
  EXPECT_GT(statesAfterACut(traced, folder, after, {false, true}, ignoredPoints, ignoredSteps).damaged, 0u);
  EXPECT_GT(statesAfterACut(traced, folder, after, {true, false}, ignoredPoints, ignoredSteps).damaged, 0u);
  for (const std::string& example : tally.examples) ADD_FAILURE() << example;
  EXPECT_GT(points, 20u) << "the trace shows too few changes: was it read?";
  std::printf("power cut: %llu states, %llu damaged\n", tally.states, tally.damaged);
  std::printf("power cut: %zu points, at most %zu name steps unflushed\n", points, mostUnflushed);
  EXPECT_EQ(tally.damaged, 0u);
}

}  // namespace
}  // namespace e2e
