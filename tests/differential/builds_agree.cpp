// Runs random scenario folders through both builds and compares everything
// a user could see: exit status, console output (line ends aside), standard
// error (code locations aside), and every file of the folder, output.txt
// included. Each build lists its own folder as its system gives it; the
// compatibility layer gives its listing sorted, so the POSIX build's folder
// is made on a file system that lists in the order of creation (tmpfs), its
// files created so that both builds meet them in the same order.
//
//   builds_agree --posix PROGRAM --windows PROGRAM [--launcher wine]
//                [--cases N] [--seed S] [--save FOLDER] [--scratch FOLDER]
//
// Cases are the seeds S to S + N - 1. A mismatch is saved as FOLDER/seed-S:
// the folder as it was before the run, the arguments and standard input, and
// what each build did; `--cases 1 --seed S` runs it again.


#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/process_run.h"
#include "fixtures/random_scenario.h"
#include "fixtures/temp_folder.h"
#include "fixtures/text_helpers.h"
#include "platform/ascii_case.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string posix, windows, launcher;
  std::uint64_t cases = 300, seed = 1;
  fs::path save = "differential-mismatches";
  fs::path scratch;  // for the runs' folders; /dev/shm when there is one
};

struct Outcome {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> files;  // name to bytes, in the folder after the run
  std::vector<std::string> listing;          // names as the system lists them
};

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "builds_agree: %s\nusage: builds_agree --posix PROGRAM --windows PROGRAM [--launcher L] "
               "[--cases N] [--seed S] [--save FOLDER] [--scratch FOLDER]\n", problem);
  std::exit(2);
}

std::uint64_t number(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) usage("a count or seed is a whole number");
  return value;
}

Options readOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) usage("each option takes a value");
    const std::string value = argv[++i];
    if (name == "--posix") options.posix = value;
    else if (name == "--windows") options.windows = value;
    else if (name == "--launcher") options.launcher = value;
    else if (name == "--cases") options.cases = number(value);
    else if (name == "--seed") options.seed = number(value);
    else if (name == "--save") options.save = value;
    else if (name == "--scratch") options.scratch = value;
    else usage("unknown option");
  }
  if (options.posix.empty() || options.windows.empty()) usage("both programs are needed");
  // The runs start in their folders.
  for (std::string* program : {&options.posix, &options.windows}) {
    if (program->find('/') != std::string::npos) *program = fs::absolute(*program).string();
  }
  return options;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

// The program in `folder`, `input` on standard input, with a harmless viewer.
Outcome run(const std::vector<std::string>& command, const fs::path& folder, const fs::path& scratch,
            const std::string& input) {
  ProcessRequest request;
  request.folder = folder;
  request.command = command;
  request.input = input;
  request.scratch = scratch;
  const ProcessEnd end = runProcess(request);
  Outcome outcome;
  outcome.status = end.status;
  outcome.out = end.out;
  outcome.err = end.err;
  outcome.listing = listing(folder);
  for (const std::string& name : outcome.listing) {
    const fs::path path = folder / fs::path(std::u8string(name.begin(), name.end()));
    outcome.files[name] = fs::is_regular_file(fs::symlink_status(path)) ? readFile(path) : "(not a regular file)";
  }
  return outcome;
}

// How the scratch file system lists a folder: in the order of creation, in
// the reverse of it, or in neither (a hashed directory).
enum class Listing { Created, Reversed, Hashed };

Listing listingOrder(const fs::path& root) {
  const fs::path folder = root / "probe";
  fs::create_directories(folder);
  // Enough names that a hashed order is not this one by chance.
  std::vector<std::string> created = {"c", "a", "h", "b", "g", "d", "f", "e"};
  for (const std::string& name : created) std::ofstream(folder / name) << "";
  const std::vector<std::string> names = listing(folder);
  fs::remove_all(folder);
  if (names == created) return Listing::Created;
  std::reverse(created.begin(), created.end());
  if (names == created) return Listing::Reversed;
  return Listing::Hashed;
}

bool isScanned(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(platform::asciiLower(c));
  return ending == ".map" || ending == ".pdt";
}

// The place of each name stem in the Windows build's listing: one run over a
// folder of submaps, one of each stem, which it names in the order it meets them.
std::map<std::string, std::size_t> windowsOrder(const std::vector<std::string>& command, const fs::path& root) {
  const fs::path scratch = root / "order";
  fs::create_directories(scratch / "folder");
  for (const std::string& stem : random_scenario::nameStems()) {
    random_scenario::writeFiles({{{stem + ".map", "0\r\nparent\r\n"}}, {}, {}}, scratch / "folder");
  }
  std::vector<std::string> probe = command;
  probe.push_back("/V");
  const Outcome outcome = run(probe, scratch / "folder", scratch, "");
  std::map<std::string, std::size_t> rank;
  const std::string before = "Map file .\\", after = ".map is a submap of parent";
  for (std::size_t at = outcome.out.find(before); at != std::string::npos; at = outcome.out.find(before, at + 1)) {
    const std::size_t end = outcome.out.find(after, at);
    if (end == std::string::npos) break;
    rank.emplace(outcome.out.substr(at + before.size(), end - at - before.size()), rank.size());
  }
  fs::remove_all(scratch);
  if (rank.size() != random_scenario::nameStems().size()) {
    std::fprintf(stderr, "builds_agree: the Windows build named %zu of %zu probe maps:\n%s\n%s", rank.size(),
                 random_scenario::nameStems().size(), outcome.out.c_str(), outcome.err.c_str());
    std::exit(2);
  }
  return rank;
}

// The scenario's files in the order to create them, so that the scratch file
// system lists the scanned ones as the Windows build does.
std::vector<random_scenario::File> inCreationOrder(std::vector<random_scenario::File> files,
                                                   const std::map<std::string, std::size_t>& rank, Listing order) {
  const auto place = [&](const random_scenario::File& file) {
    return isScanned(file.name) ? rank.at(file.name.substr(0, file.name.size() - 4)) : rank.size();
  };
  std::stable_sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return place(a) < place(b); });
  if (order == Listing::Reversed) std::reverse(files.begin(), files.end());
  return files;
}

std::vector<std::string> scannedOnly(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return !isScanned(name); });
  return names;
}

// Code locations identify places in each build's own code: they differ.
std::string withoutCodeLocations(const std::string& err) {
  static const std::regex stackLine("(^|\n)  \\$[0-9A-F]{8}(?=\n)");
  static const std::regex location("\\$[0-9A-F]{8}:");
  return std::regex_replace(std::regex_replace(err, stackLine, ""), location, "$$########:");
}

// What differs, one line for each thing; empty when the builds agree.
std::string differences(const Outcome& posix, const Outcome& windows) {
  std::string found;
  if (posix.status != windows.status) {
    found += "exit status: " + std::to_string(posix.status) + " and " + std::to_string(windows.status) + "\n";
  }
  if (posix.out != withLfLineEnds(windows.out)) found += "console output\n";
  if (withoutCodeLocations(posix.err) != withoutCodeLocations(withLfLineEnds(windows.err))) {
    found += "standard error\n";
  }
  for (const auto& [name, bytes] : posix.files) {
    const auto other = windows.files.find(name);
    if (other == windows.files.end()) found += "only after the POSIX run: " + name + "\n";
    else if (other->second != bytes) found += "bytes of " + name + "\n";
  }
  for (const auto& [name, bytes] : windows.files) {
    if (!posix.files.contains(name)) found += "only after the Windows run: " + name + "\n";
  }
  return found;
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void saveOutcome(const Outcome& outcome, const fs::path& folder) {
  fs::create_directories(folder / "files");
  writeText(folder / "status", std::to_string(outcome.status) + "\n");
  writeText(folder / "stdout", outcome.out);
  writeText(folder / "stderr", outcome.err);
  std::string listing;
  for (const std::string& name : outcome.listing) listing += name + "\n";
  writeText(folder / "listing", listing);
  for (const auto& [name, bytes] : outcome.files) {
    writeText(folder / "files" / fs::path(std::u8string(name.begin(), name.end())), bytes);
  }
}

void saveMismatch(const Options& options, std::uint64_t seed, const random_scenario::Scenario& scenario,
                  const Outcome& posix, const Outcome& windows, const std::string& found) {
  const fs::path folder = options.save / ("seed-" + std::to_string(seed));
  fs::remove_all(folder);
  fs::create_directories(folder / "folder");
  random_scenario::writeFiles(scenario, folder / "folder");
  std::string arguments;
  for (const std::string& argument : scenario.arguments) arguments += argument + "\n";
  writeText(folder / "arguments", arguments);
  writeText(folder / "input", scenario.input);
  writeText(folder / "differences", found);
  writeText(folder / "README",
            "The folder \"folder\" as it was before the run, the arguments (one a line) and the standard\n"
            "input \"input\". From a copy of the folder: bermifier $(cat ../arguments) < ../input\n"
            "(The Windows build meets the files sorted by name; the POSIX build met them in the same order,\n"
            "in a folder on a tmpfs made in that order, as \"posix/listing\" shows.)\n"
            "\"posix\" and \"windows\" hold what each build did. Again: builds_agree --cases 1 --seed " +
                std::to_string(seed) + "\n");
  saveOutcome(posix, folder / "posix");
  saveOutcome(windows, folder / "windows");
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = readOptions(argc, argv);
  // The first candidate whose file system lists in an order a run can set.
  std::vector<fs::path> candidates = {options.scratch};
  if (options.scratch.empty()) candidates = {"/dev/shm", "/run/shm", fs::temp_directory_path()};
  std::optional<TempFolder> scratchRoot;
  Listing order = Listing::Hashed;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_directory(candidate, error)) continue;
    try {
      scratchRoot.emplace(candidate);
    } catch (const fs::filesystem_error&) {
      continue;
    }
    order = listingOrder(scratchRoot->path());
    if (order != Listing::Hashed) break;
    scratchRoot.reset();
  }
  if (order == Listing::Hashed) {
    std::fprintf(stderr, "builds_agree: no scratch folder lists its files in the order of creation; "
                 "give --scratch on a tmpfs\n");
    return 2;
  }
  const fs::path root = scratchRoot->path();
  std::vector<std::string> posixCommand = {options.posix}, windowsCommand = {options.windows};
  if (!options.launcher.empty()) windowsCommand.insert(windowsCommand.begin(), options.launcher);
  const std::map<std::string, std::size_t> rank = windowsOrder(windowsCommand, root);

  std::uint64_t mismatches = 0, changing = 0;
  std::map<int, std::uint64_t> statuses;
  for (std::uint64_t seed = options.seed; seed < options.seed + options.cases; ++seed) {
    random_scenario::Scenario scenario = random_scenario::makeScenario(seed);
    scenario.files = inCreationOrder(std::move(scenario.files), rank, order);
    std::optional<Outcome> outcomes[2];
    for (int build = 0; build < 2; ++build) {
      const fs::path scratch = root / (build == 0 ? "posix" : "windows");
      fs::remove_all(scratch);
      fs::create_directories(scratch / "folder");
      random_scenario::writeFiles(scenario, scratch / "folder");
      if (build == 0) {
        // Checked for each case: a run that met the files in another order proves nothing.
        std::vector<std::string> expected;
        for (const random_scenario::File& file : scenario.files) expected.push_back(file.name);
        if (order == Listing::Reversed) std::reverse(expected.begin(), expected.end());
        if (scannedOnly(listing(scratch / "folder")) != scannedOnly(expected)) {
          std::fprintf(stderr, "builds_agree: seed %llu: the scratch folder is not listed in creation order\n",
                       static_cast<unsigned long long>(seed));
          return 2;
        }
      }
      std::vector<std::string> command = build == 0 ? posixCommand : windowsCommand;
      command.insert(command.end(), scenario.arguments.begin(), scenario.arguments.end());
      outcomes[build] = run(command, scratch / "folder", scratch, scenario.input);
      // The program always shows its arguments and banner: a run with no
      // output at all never started it (the compatibility layer failing to
      // start, about once in some thousand runs). Such a run is made again.
      for (int retry = 0; retry < 2 && outcomes[build]->out.empty() && outcomes[build]->err.empty(); ++retry) {
        fs::remove_all(scratch / "folder");
        fs::create_directories(scratch / "folder");
        random_scenario::writeFiles(scenario, scratch / "folder");
        outcomes[build] = run(command, scratch / "folder", scratch, scenario.input);
      }
    }
    const std::string found = differences(*outcomes[0], *outcomes[1]);
    ++statuses[outcomes[0]->status];
    const bool changed = std::any_of(scenario.files.begin(), scenario.files.end(), [&](const random_scenario::File& file) {
      const auto after = outcomes[0]->files.find(file.name);
      return after == outcomes[0]->files.end() || after->second != file.bytes;
    });
    if (changed || outcomes[0]->files.size() != scenario.files.size()) ++changing;
    if (!found.empty()) {
      ++mismatches;
      std::printf("seed %llu: the builds differ in\n%s", static_cast<unsigned long long>(seed), found.c_str());
      saveMismatch(options, seed, scenario, *outcomes[0], *outcomes[1], found);
      std::fflush(stdout);  // a long run shows its mismatches as they come
    }
  }
  scratchRoot.reset();
  // What the cases did, so that a generator that stops reaching the work shows.
  std::printf("cases that changed the folder: %llu; exit statuses:", static_cast<unsigned long long>(changing));
  for (const auto& [status, count] : statuses) std::printf(" %d (%llu)", status, static_cast<unsigned long long>(count));
  std::printf("\n");
  std::printf("builds agree: %llu cases, %llu mismatches\n", static_cast<unsigned long long>(options.cases),
              static_cast<unsigned long long>(mismatches));
  if (mismatches > 0) std::printf("(each saved in %s)\n", fs::absolute(options.save).c_str());
  return mismatches == 0 ? 0 : 1;
}
