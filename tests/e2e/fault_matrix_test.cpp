// Every place where the program writes (map save, map backup, parameter-file
// backup and save, report creation and report writes) under every fault a
// user's disk or folder can hand it, files taken away after the scan, and the
// attacks a downloaded folder can carry (names, links, hard links, device
// nodes, files changed while the run waits). Each case checks the exact message and exit status, that every entry of
// the folder afterwards is as planted or as the complete new version, and
// that nothing outside the folder was touched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "prompt_run.h"
#include "sample_files.h"

// Cases leave their trailing fields at the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// An entry of a folder tree, symbolic links not followed.
struct Entry {
  enum class Kind { File, Folder, Link, Other } kind = Kind::File;
  std::string bytes;  // a file's content, a link's target
  fs::perms mode = fs::perms::none;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;  // path below the tree's root

std::optional<Entry> entryAt(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return std::nullopt;
  Entry entry;
  if (fs::is_symlink(status)) {
    entry.kind = Entry::Kind::Link;
    entry.bytes = fs::read_symlink(path).string();
    return entry;
  }
  entry.mode = status.permissions();
  if (fs::is_directory(status)) {
    entry.kind = Entry::Kind::Folder;
  } else if (fs::is_regular_file(status)) {
    entry.bytes = readFile(path);
  } else {
    entry.kind = Entry::Kind::Other;
  }
  return entry;
}

Tree snapshot(const fs::path& root) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (auto entry = entryAt(it->path())) tree[it->path().lexically_relative(root).string()] = *entry;
  }
  return tree;
}

std::string describe(const std::optional<Entry>& entry) {
  if (!entry) return "nothing";
  switch (entry->kind) {
    case Entry::Kind::Link: return "a link to " + entry->bytes;
    case Entry::Kind::Folder: return "a folder";
    case Entry::Kind::Other: return "a special file";
    case Entry::Kind::File: break;
  }
  std::ostringstream text;
  text << "a file of " << entry->bytes.size() << " bytes, mode " << std::oct << static_cast<unsigned>(entry->mode)
       << ": \"" << entry->bytes.substr(0, 60) << "\"";
  return text.str();
}

std::optional<Entry> lookup(const Tree& tree, const std::string& name) {
  const auto it = tree.find(name);
  if (it == tree.end()) return std::nullopt;
  return it->second;
}

// NoSpace is had on a small disk or by a file size limit; the others only
// on a small disk.
enum class DiskFault { None, NoSpace, NoSpaceUntilPrompt, NoEntries, ReadOnly };
// How a full disk is had: a small disk of its own, or a limit on file size.
enum class FullDisk { SmallDisk, FileSizeLimit };

// One fault case's folder, a folder beside it that must stay untouched, and
// what the folder must hold afterwards.
struct World {
  Scenario scenario;
  fs::path outside = scenario.folder().parent_path() / "outside";
  FullDisk fullDisk = FullDisk::SmallDisk;
  const SmallDisk* disk = nullptr;
  Tree planted;   // the folder as the program found it
  Tree expected;  // the folder as it must be after the run

  fs::path path(const std::string& name) const { return scenario.path(name); }
  void file(const std::string& name, std::string_view bytes, fs::perms mode = fs::perms(0644)) const {
    scenario.write(name, bytes);
    fs::permissions(path(name), mode);
  }
  void folder(const std::string& name) const {
    fs::create_directory(path(name));
    std::ofstream(path(name) / "inside") << "a file in the way\n";
  }
  void link(const std::string& name, const std::string& target) const { fs::create_symlink(target, path(name)); }
  void remove(const std::string& name) const { fs::remove_all(path(name)); }

  // After a test changed an entry while the program waited: that is now
  // the entry as the program finds it.
  void retake(const std::string& name) {
    for (Tree* tree : {&planted, &expected}) {
      for (auto it = tree->begin(); it != tree->end();) {
        it = it->first == name || it->first.starts_with(name + "/") ? tree->erase(it) : std::next(it);
      }
    }
    for (const auto& [below, entry] : snapshot(scenario.folder())) {
      if (below == name || below.starts_with(name + "/")) planted[below] = expected[below] = entry;
    }
  }
  // A file the program makes gets the usual mode; one it replaces keeps its own.
  void becomes(const std::string& name, std::string bytes) {
    Entry& entry = expected[name];
    if (entry.kind != Entry::Kind::File || entry.mode == fs::perms::none) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      entry.mode = fs::perms(0666 & ~mask);
    }
    entry.kind = Entry::Kind::File;
    entry.bytes = std::move(bytes);
  }
  void gone(const std::string& name) { expected.erase(name); }
};

struct Step {
  std::string waitFor;
  std::function<void(World&)> act;
  std::string input;
};

struct Fault {
  std::string place;
  std::string fault;
  std::vector<std::string> arguments;
  std::function<void(World&)> plant;
  std::vector<Step> steps;
  std::function<void(World&)> outcome;  // what changes in the folder, once the run is over
  int status = 0;
  std::string error;  // the handler's "kind: message" line, empty when there is none
  std::string line;   // a line the console must show, empty when none is asked for
  DiskFault disk = DiskFault::None;
  bool permissionBitsHold = false;
  bool posixOnly = false;  // the Windows build meets this fault otherwise
  bool windowsOnly = false;  // names that only the Windows build reads as paths
  bool attack = false;       // what a hostile folder plants, as opposed to what a disk does
  bool deviceNodes = false;  // needs the power to make device nodes
};

// The files of the cases, before and after the program did its work.
const std::string kMap(kMainMap);
const std::string kStaleMap(kMapWithSection);  // its section and checksum are out of date
const std::string kNewMap = "1\r\n2 1 7\r\nd2\r\nd3\r\nd4\r\n01\r\nm\r\n\" \r\nx\r\n";
const std::string kPdt = pdtText();
const std::string kNewPdt = patchedPdtText();
const std::string kOldReport = "the report of an earlier run\r\n";
const std::string kOutsideBytes = "a file outside the folder\n";

// The whole report of a run that gave embankments to the maps named and found
// no parameter file.
std::string finishedReport(const std::vector<std::string>& maps, const std::vector<std::string>& log) {
  const std::string separator(54, '=');
  std::string text = crlf({separator, "BERMIFIER REPORT", separator, "", ""});
  text += "============= MAPS BERMIFIED: " + std::to_string(maps.size()) + " ===============\r\n";
  for (const std::string& map : maps) text += map + "\r\n";
  text += crlf({"", "", "============= MAPS SKIPPED: 0 ===============", "", "",
                 "============= SUBMAPS IGNORED: 0 ===============", "", "",
                 "=========== PDT FILES PROCESSED: 0=====================", "", separator, "FULL ACTIVITY LOG",
                 separator});
  for (const std::string& line : log) text += line + "\r\n";
  return text + crlf({"", separator, "END OF REPORT", separator});
}

std::string emptyRunReport() {
  return finishedReport({}, {"No .map files found in folder.", "No .pdt files found in folder."});
}

constexpr const char* kMapsPrompt = "maps found! Press ENTER to begin processing...";
constexpr const char* kPdtPrompt = "PDT files found in folder! Press ENTER to begin processing...";
constexpr const char* kNoPdtPrompt = "No PDT files found in folder! Press ENTER to finish...";
constexpr const char* kQuestion = "E(x)it?";
constexpr const char* kPdtBackupWarning = "Warning: Could not back up file .\\a.pdt!";
constexpr const char* kMapBackupFailed =
    "Could not back up file .\\a.map! Please check folder permissions. Press ENTER to exit program...";

// The system's texts, as the build under test gives them.
const std::string kNoSpace = std::strerror(ENOSPC);  // only on a small disk, which only the POSIX build meets
const std::string kDenied = systemErrorText(SystemError::AccessDenied);
const std::string kReadOnlyDisk = std::strerror(EROFS);  // only on a small disk, which only the POSIX build meets
const std::string kIsFolder = systemErrorText(SystemError::IsFolder);
const std::string kMissing = systemErrorText(SystemError::NotFound);
const std::string kNotAFile = systemErrorText(SystemError::NotRegularFile);
const std::string kLeadsOutside = "Symbolic link leads outside the folder";
const std::string kNameLeadsOutside = "Name leads outside the folder";
const std::string kOtherKind = "Symbolic link leads to a file of another kind";
const std::string kChanged = "File changed since it was read";
const std::string kEditedMap = "1\r\n2 1 5\r\nd2\r\nd3\r\nd4\r\n11\r\nm\r\n  \r\nx\r\nedited while the run waited\r\n";

std::string createError(const std::string& name, const std::string& reason) {
  return "FileCreateError: Unable to create file \"" + name + "\": " + reason;
}
std::string openError(const std::string& name, const std::string& reason) {
  return "FileOpenError: Unable to open file \"" + name + "\": " + reason;
}

// Swaps an entry for another kind while the program waits at a prompt.
std::function<void(World&)> swapFor(const std::string& name, const std::function<void(World&)>& plant) {
  return [name, plant](World& world) {
    world.remove(name);
    plant(world);
    world.retake(name);
  };
}

std::vector<Fault> faults() {
  const auto map = [](World& w) { w.file("a.map", kMap); };
  const auto staleMap = [](World& w) { w.file("a.map", kStaleMap); };
  const auto pdt = [](World& w) { w.file("a.pdt", kPdt); };
  const auto mapSaved = [](World& w) { w.becomes("a.map", kNewMap); };
  const auto pdtSaved = [](World& w) { w.becomes("a.pdt", kNewPdt); };
  const auto nothing = [](World&) {};
  // ENTER typed ahead for a prompt before the one a case acts at.
  const Step enter{"", nullptr, "\n"};

  return {
      // Map save.
      {"map save", "full disk", {}, map, {}, nothing, 217, "FileWriteError: Stream write error", "",
       DiskFault::NoSpace},
      {"map save", "no entries left on the disk", {}, map, {}, nothing, 217, createError(".\\a.map", kNoSpace), "",
       DiskFault::NoEntries},
      {"map save", "read-only target", {"/B", "/V"}, [](World& w) { w.file("a.map", kMap, fs::perms(0444)); }, {},
       [](World& w) { w.becomes("a.map.bak", kMap); }, 217, createError(".\\a.map", kDenied),
       "Successfully backed up file .\\a.map"},
      {"map save", "read-only disk", {}, map, {}, nothing, 217, createError(".\\a.map", kReadOnlyDisk), "",
       DiskFault::ReadOnly},
      {"map save", "folder in the way", {}, staleMap,
       {enter, {kQuestion, swapFor("a.map", [](World& w) { w.folder("a.map"); }), "y"}}, nothing, 217,
       createError(".\\a.map", kIsFolder)},
      {"map save", "FIFO put in its place while the question waits", {}, staleMap,
       {enter, {kQuestion, swapFor("a.map", [](World& w) { ::mkfifo(w.path("a.map").c_str(), 0644); }), "y"}},
       nothing, 217, createError(".\\a.map", kNotAFile), "", DiskFault::None, false, false, false, true},
      {"map save", "symbolic link out of the folder", {}, staleMap,
       {enter, {kQuestion, swapFor("a.map", [](World& w) { w.link("a.map", "../outside/a.map"); }), "y"}}, nothing, 217,
       createError(".\\a.map", kLeadsOutside)},
      {"map save", "dangling symbolic link", {}, staleMap,
       {enter, {kQuestion, swapFor("a.map", [](World& w) { w.link("a.map", "../outside/gone.map"); }), "y"}}, nothing, 217,
       createError(".\\a.map", kMissing), "", DiskFault::None, false, true},
      {"map save", "symbolic link within the folder (written through)", {},
       [](World& w) {
         fs::create_directory(w.path("maps"));
         w.file("maps/real.map", kMap);
         w.link("a.map", "maps/real.map");
       },
       {}, [](World& w) { w.becomes("maps/real.map", kNewMap); }, 0, ""},

      // Map backup.
      {"map backup", "full disk", {"/B"}, map, {}, nothing, 0, "", kMapBackupFailed, DiskFault::NoSpace},
      {"map backup", "no entries left on the disk", {"/B"}, map, {}, nothing, 0, "", kMapBackupFailed,
       DiskFault::NoEntries},
      {"map backup", "read-only disk", {"/B"}, map, {}, nothing, 0, "", kMapBackupFailed, DiskFault::ReadOnly},
      {"map backup", "read-only backup already there", {"/B", "/V"},
       [](World& w) {
         w.file("a.map", kMap);
         w.file("a.map.bak", "an older backup\r\n", fs::perms(0444));
       },
       {}, mapSaved, 0, "", "Backup file .\\a.map.bak already exists in folder, backup skipped."},
      {"map backup", "folder in the way", {"/B"},
       [](World& w) {
         w.file("a.map", kMap);
         w.folder("a.map.bak");
       },
       {}, nothing, 0, "", kMapBackupFailed},
      {"map backup", "symbolic link to a file outside", {"/B", "/V"},
       [](World& w) {
         w.file("a.map", kMap);
         w.link("a.map.bak", "../outside/victim");
       },
       {}, mapSaved, 0, "", "Backup file .\\a.map.bak already exists in folder, backup skipped."},
      {"map backup", "symbolic link to a folder outside", {"/B"},
       [](World& w) {
         w.file("a.map", kMap);
         w.link("a.map.bak", "../outside/sub");
       },
       {}, nothing, 0, "", kMapBackupFailed},
      {"map backup", "dangling symbolic link", {"/B"},
       [](World& w) {
         w.file("a.map", kMap);
         w.link("a.map.bak", "../outside/gone");
       },
       {}, nothing, 0, "", kMapBackupFailed},

      // Parameter-file backup: a warning, then the patch goes on.
      {"parameter-file backup", "full disk", {"/B", "/V"}, pdt, {}, nothing, 217,
       "FileWriteError: Stream write error", kPdtBackupWarning, DiskFault::NoSpace},
      {"parameter-file backup", "no entries left on the disk", {"/B", "/V"}, pdt, {}, nothing, 217,
       createError(".\\a.pdt", kNoSpace), kPdtBackupWarning, DiskFault::NoEntries},
      {"parameter-file backup", "full disk, space back at the warning", {"/B", "/V"}, pdt,
       {enter, enter,
        {kPdtBackupWarning,
         [](World& w) {
           w.disk->freeSpace();
           w.retake("fill-space");
         },
         "\n"}},
       pdtSaved, 0, "", "PDT file .\\a.pdt successfully processed.", DiskFault::NoSpaceUntilPrompt},
      {"parameter-file backup", "read-only disk", {"/B", "/V"}, pdt, {}, nothing, 217,
       createError(".\\a.pdt", kReadOnlyDisk), kPdtBackupWarning, DiskFault::ReadOnly},
      {"parameter-file backup", "read-only backup already there", {"/B", "/V"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.file("a.pdt.bak", "an older backup\r\n", fs::perms(0444));
       },
       {}, pdtSaved, 0, "", "Backup file .\\a.pdt.bak already exists in folder, backup skipped."},
      {"parameter-file backup", "folder in the way", {"/B", "/V"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.folder("a.pdt.bak");
       },
       {}, pdtSaved, 0, "", kPdtBackupWarning},
      {"parameter-file backup", "symbolic link to a file outside", {"/B", "/V"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.link("a.pdt.bak", "../outside/victim");
       },
       {}, pdtSaved, 0, "", "Backup file .\\a.pdt.bak already exists in folder, backup skipped."},
      {"parameter-file backup", "symbolic link to a folder outside", {"/B", "/V"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.link("a.pdt.bak", "../outside/sub");
       },
       {}, pdtSaved, 0, "", kPdtBackupWarning},
      {"parameter-file backup", "dangling symbolic link", {"/B", "/V"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.link("a.pdt.bak", "../outside/gone");
       },
       {}, pdtSaved, 0, "", kPdtBackupWarning},

      // Parameter-file save.
      {"parameter-file save", "full disk", {}, pdt, {}, nothing, 217, "FileWriteError: Stream write error", "",
       DiskFault::NoSpace},
      {"parameter-file save", "no entries left on the disk", {}, pdt, {}, nothing, 217,
       createError(".\\a.pdt", kNoSpace), "", DiskFault::NoEntries},
      {"parameter-file save", "read-only disk", {}, pdt, {}, nothing, 217, createError(".\\a.pdt", kReadOnlyDisk), "",
       DiskFault::ReadOnly},
      {"parameter-file save", "read-only target", {"/B", "/V"},
       [](World& w) { w.file("a.pdt", kPdt, fs::perms(0444)); }, {},
       [](World& w) { w.becomes("a.pdt.bak", kPdt); }, 217, createError(".\\a.pdt", kDenied),
       "Successfully backed up file .\\a.pdt to .\\a.pdt.bak."},
      // The failed backup's wait is the moment to swap the file.
      {"parameter-file save", "folder in the way", {"/B"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.folder("a.pdt.bak");
       },
       {enter, enter, {kPdtBackupWarning, swapFor("a.pdt", [](World& w) { w.folder("a.pdt"); }), "\n"}}, nothing, 217,
       createError(".\\a.pdt", kIsFolder)},
      {"parameter-file save", "symbolic link out of the folder", {"/B"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.folder("a.pdt.bak");
       },
       {enter, enter, {kPdtBackupWarning, swapFor("a.pdt", [](World& w) { w.link("a.pdt", "../outside/victim.pdt"); }), "\n"}},
       nothing, 217, createError(".\\a.pdt", kLeadsOutside)},
      {"parameter-file save", "dangling symbolic link", {"/B"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.folder("a.pdt.bak");
       },
       {enter, enter, {kPdtBackupWarning, swapFor("a.pdt", [](World& w) { w.link("a.pdt", "../outside/gone.pdt"); }), "\n"}},
       nothing, 217, createError(".\\a.pdt", kMissing), "", DiskFault::None, false, true},

      // Report creation.
      {"report creation", "no entries left on the disk", {"/L"}, nothing, {}, nothing, 217,
       "InputOutputError: Disk Full", "", DiskFault::NoEntries},
      {"report creation", "read-only disk", {"/L"}, nothing, {}, nothing, 217, "InputOutputError: Access denied", "",
       DiskFault::ReadOnly},
      {"report creation", "read-only target", {"/L"},
       [](World& w) { w.file("output.txt", kOldReport, fs::perms(0444)); }, {}, nothing, 217,
       "InputOutputError: Access denied"},
      {"report creation", "folder in the way", {"/L"}, [](World& w) { w.folder("output.txt"); }, {}, nothing, 217,
       "InputOutputError: Access denied"},
      {"report creation", "symbolic link to a file outside", {"/L"},
       [](World& w) { w.link("output.txt", "../outside/victim"); }, {}, nothing, 217,
       "InputOutputError: Access denied"},
      {"report creation", "dangling symbolic link", {"/L"},
       [](World& w) { w.link("output.txt", "../outside/gone"); }, {}, nothing, 217,
       "InputOutputError: Access denied"},
      {"report creation", "FIFO in the way", {"/L"},
       [](World& w) { ASSERT_EQ(::mkfifo(w.path("output.txt").c_str(), 0644), 0); }, {}, nothing, 217,
       "InputOutputError: Access denied", "", DiskFault::None, false, false, false, true},

      // Report writes: the report is written through the file it opened.
      {"report writes", "full disk", {"/L"}, nothing, {},
       [](World& w) {
         // What reached the disk: nothing of a small disk, the first block
         // under a file size limit.
         w.becomes("output.txt", w.fullDisk == FullDisk::SmallDisk ? "" : emptyRunReport().substr(0, 256));
       },
       217, "InputOutputError: Disk Full", "", DiskFault::NoSpace},
      {"report writes", "made read-only meanwhile", {"/L"}, nothing,
       {enter,
        {kNoPdtPrompt,
         [](World& w) {
           fs::permissions(w.path("output.txt"), fs::perms(0444));
           w.retake("output.txt");
         },
         "\n"}},
       [](World& w) { w.becomes("output.txt", emptyRunReport()); }, 0, ""},
      {"report writes", "folder put in its place", {"/L"}, nothing,
       {enter, {kNoPdtPrompt, swapFor("output.txt", [](World& w) { w.folder("output.txt"); }), "\n"}}, nothing, 0, ""},
      {"report writes", "symbolic link put in its place", {"/L"}, nothing,
       {enter, {kNoPdtPrompt, swapFor("output.txt", [](World& w) { w.link("output.txt", "../outside/victim"); }), "\n"}},
       nothing, 0, ""},
      {"report writes", "dangling symbolic link put in its place", {"/L"}, nothing,
       {enter, {kNoPdtPrompt, swapFor("output.txt", [](World& w) { w.link("output.txt", "../outside/gone"); }), "\n"}},
       nothing, 0, ""},

      // Load: the files the scan found are gone or unreadable when their turn comes.
      {"map load", "deleted after the scan", {}, map,
       {{kMapsPrompt, swapFor("a.map", [](World&) {}), "\n"}}, nothing, 217,
       openError(".\\a.map", kMissing)},
      {"map load", "made unreadable after the scan", {}, map,
       {{kMapsPrompt,
         [](World& w) {
           fs::permissions(w.path("a.map"), fs::perms::none);
           w.retake("a.map");
         },
         "\n"}},
       nothing, 217, openError(".\\a.map", kDenied), "", DiskFault::None, true},
      {"map load", "replaced by a FIFO after the scan", {}, map,
       {{kMapsPrompt, swapFor("a.map", [](World& w) { ::mkfifo(w.path("a.map").c_str(), 0644); }), "\n"}}, nothing,
       217, openError(".\\a.map", kNotAFile)},
      {"parameter-file load", "deleted after the scan", {}, pdt,
       {enter, {kPdtPrompt, swapFor("a.pdt", [](World&) {}), "\n"}}, nothing, 217,
       openError(".\\a.pdt", kMissing)},
      {"parameter-file load", "made unreadable after the scan", {}, pdt,
       {enter,
        {kPdtPrompt,
         [](World& w) {
           fs::permissions(w.path("a.pdt"), fs::perms::none);
           w.retake("a.pdt");
         },
         "\n"}},
       nothing, 217, openError(".\\a.pdt", kDenied), "", DiskFault::None, true},
      {"parameter-file load", "replaced by a folder after the scan", {}, pdt,
       {enter, {kPdtPrompt, swapFor("a.pdt", [](World& w) { w.folder("a.pdt"); }), "\n"}}, nothing, 217,
       openError(".\\a.pdt", kIsFolder)},

      // A hostile folder. Names that the Windows build would read as paths
      // reaching out of the folder (or into a stream) are refused there at
      // once; to the POSIX build they are ordinary names.
      {"name", "backslashes leading out (map)", {"/B"}, [](World& w) { w.file("..\\outside\\a.map", kMap); }, {},
       nothing, 217, openError(".\\..\\outside\\a.map", kNameLeadsOutside), "", DiskFault::None, false, false, true,
       true},
      {"name", "backslashes leading out (parameter file)", {"/B"},
       [](World& w) { w.file("decoy\\..\\..\\outside\\victim.pdt", kPdt); }, {}, nothing, 217,
       openError(".\\decoy\\..\\..\\outside\\victim.pdt", kNameLeadsOutside), "", DiskFault::None, false, false, true,
       true},
      {"name", "a colon naming a stream", {}, [](World& w) { w.file("a:b.map", kMap); }, {}, nothing, 217,
       openError(".\\a:b.map", kNameLeadsOutside), "", DiskFault::None, false, false, true, true},
      {"name", "backslashes and a colon are part of the name", {"/B"},
       [](World& w) {
         w.file("..\\outside\\a.map", kMap);
         w.file("a:b.map", kMap);
         w.file("decoy\\..\\..\\outside\\victim.pdt", kPdt);
       },
       {},
       [](World& w) {
         for (const char* name : {"..\\outside\\a.map", "a:b.map"}) {
           w.becomes(name, kNewMap);
           w.becomes(std::string(name) + ".bak", kMap);
         }
         w.becomes("decoy\\..\\..\\outside\\victim.pdt", kNewPdt);
         w.becomes("decoy\\..\\..\\outside\\victim.pdt.bak", kPdt);
       },
       0, "", "", DiskFault::None, false, true, false, true},

      // A second name for a file the run writes.
      {"report creation", "hard link to a map", {"/V", "/B", "/L"},
       [](World& w) {
         w.file("a.map", kMap);
         fs::create_hard_link(w.path("a.map"), w.path("output.txt"));
       },
       {},
       [](World& w) {
         w.becomes("a.map", kNewMap);
         w.becomes("a.map.bak", kMap);
         w.becomes("output.txt", finishedReport({".\\a.map"}, {"1 maps found!", "Successfully backed up file .\\a.map",
                                                               "No .pdt files found in folder."}));
       },
       0, "", "Successfully backed up file .\\a.map", DiskFault::None, false, false, false, true},
      {"map load", "symbolic link to its own backup", {"/B"},
       [](World& w) {
         w.file("a.map.bak", kMap);
         w.link("a.map", "a.map.bak");
       },
       {}, nothing, 217, openError(".\\a.map", kOtherKind), "", DiskFault::None, false, false, false, true},
      {"map load", "symbolic link to the report", {"/L"},
       [](World& w) {
         w.file("output.txt", kOldReport);
         w.link("a.map", "output.txt");
       },
       {}, [](World& w) { w.becomes("output.txt", ""); }, 217, openError(".\\a.map", kOtherKind), "", DiskFault::None,
       false, false, false, true},
      {"map load", "symbolic link to a file of no kind", {},
       [](World& w) {
         fs::create_directory(w.path("notes"));
         w.file("notes/readme", kMap);
         w.link("a.map", "notes/readme");
       },
       {}, nothing, 217, openError(".\\a.map", kOtherKind), "", DiskFault::None, false, false, false, true},
      {"parameter-file load", "symbolic link to a backup the run makes", {"/B", "/V"},
       [](World& w) {
         w.file("mission.pdt", kPdt);
         w.link("q7.pdt", "mission.pdt.bak");
         w.file("q7.pdt.bak", "an older backup\r\n");
       },
       {},
       [](World& w) {
         // Whichever comes first in the listing, the link is refused.
         const std::vector<std::string> order = listingOrder(w.scenario, ".pdt");
         if (order.front() == "mission.pdt") {
           w.becomes("mission.pdt", kNewPdt);
           w.becomes("mission.pdt.bak", kPdt);
         }
       },
       // Under Wine a dangling link is not listed: the Windows build never meets it.
       217, openError(".\\q7.pdt", kOtherKind), "", DiskFault::None, false, true, false, true},

      // Links out of the folder: refused before a byte is read.
      {"map load", "symbolic link out of the folder", {"/B"}, [](World& w) { w.link("a.map", "../outside/a.map"); },
       {}, nothing, 217, openError(".\\a.map", kLeadsOutside), "", DiskFault::None, false, false, false, true},
      {"parameter-file load", "symbolic link out of the folder", {"/B"},
       [](World& w) { w.link("a.pdt", "../outside/victim.pdt"); }, {}, nothing, 217,
       openError(".\\a.pdt", kLeadsOutside), "", DiskFault::None, false, false, false, true},
      {"map load", "symbolic link to a sibling folder named but for letter case", {"/B"},
       [](World& w) {
         const fs::path sibling = w.scenario.folder().parent_path() / "Scenario";
         fs::create_directory(sibling);
         std::ofstream(sibling / "victim.map") << kMap;
         w.link("a.map", "../Scenario/victim.map");
       },
       {}, nothing, 217, openError(".\\a.map", kLeadsOutside), "", DiskFault::None, false, false, false, true},
      {"map load", "symbolic link to a procfs file whose read blocks", {"/B"},
       [](World& w) { w.link("a.map", fs::exists("/proc/kmsg") ? "/proc/kmsg" : "/proc/version"); }, {}, nothing, 217,
       openError(".\\a.map", kLeadsOutside), "",
       DiskFault::None, false, false, false, true},
      {"map load", "symbolic link out through a linked folder", {"/B"},
       [](World& w) {
         w.link("maps", "../outside");
         w.link("a.map", "maps/a.map");
       },
       {}, nothing, 217, openError(".\\a.map", kLeadsOutside), "", DiskFault::None, false, false, false, true},

      // Device nodes are never read.
      {"map load", "block device node", {"/B"},
       [](World& w) { ASSERT_EQ(::mknod(w.path("disk.map").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0); }, {},
       nothing, 217, openError(".\\disk.map", kNotAFile), "", DiskFault::None, false, false, false, true, true},
      {"parameter-file load", "character device node", {"/B"},
       [](World& w) { ASSERT_EQ(::mknod(w.path("null.pdt").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); }, {},
       nothing, 217, openError(".\\null.pdt", kNotAFile), "", DiskFault::None, false, false, false, true, true},

      // A file changed while the run waits keeps its newer bytes.
      {"map save", "map edited while the question waits", {"/B"}, staleMap,
       {enter,
        {kQuestion,
         [](World& w) {
           w.scenario.write("a.map", kEditedMap);
           w.retake("a.map");
         },
         "y"}},
       [](World& w) { w.becomes("a.map.bak", kEditedMap); }, 217, createError(".\\a.map", kChanged), "",
       DiskFault::None, false, false, false, true},
      {"map save", "map replaced while the question waits", {}, staleMap,
       {enter,
        {kQuestion,
         [](World& w) {
           w.file("a.map.new", kStaleMap);
           fs::rename(w.path("a.map.new"), w.path("a.map"));
           w.retake("a.map");
           w.retake("a.map.new");
         },
         "y"}},
       nothing, 217, createError(".\\a.map", kChanged), "", DiskFault::None, false, false, false, true},
      {"parameter-file save", "edited while the backup warning waits", {"/B"},
       [](World& w) {
         w.file("a.pdt", kPdt);
         w.folder("a.pdt.bak");
       },
       {enter, enter,
        {kPdtBackupWarning,
         [](World& w) {
           w.scenario.write("a.pdt", kPdt + "edited\r\n");
           w.retake("a.pdt");
         },
         "\n"}},
       nothing, 217, createError(".\\a.pdt", kChanged), "", DiskFault::None, false, false, false, true},
  };
}

// Entries that are neither as planted nor as expected afterwards.
int damagedEntries(const Tree& before, const Tree& expected, const Tree& after, const std::string& where) {
  std::map<std::string, bool> names;
  for (const Tree* tree : {&before, &expected, &after}) {
    for (const auto& [name, entry] : *tree) names[name] = true;
  }
  int damaged = 0;
  for (const auto& [name, unused] : names) {
    const auto now = lookup(after, name);
    if (now == lookup(before, name) || now == lookup(expected, name)) continue;
    ++damaged;
    ADD_FAILURE() << where << " " << name << " is damaged: it is " << describe(now) << ", was "
                  << describe(lookup(before, name)) << ", should be " << describe(lookup(expected, name));
  }
  return damaged;
}

bool hasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string each; std::getline(lines, each);) {
    if (each == line) return true;
  }
  return false;
}

// Runs one case; adds the entries it damaged to `damaged`.
void runFault(const Fault& fault, FullDisk fullDisk, int& damaged) {
  World world;
  world.fullDisk = fullDisk;
  fs::create_directories(world.outside / "sub");
  std::ofstream(world.outside / "victim") << kOutsideBytes;
  std::ofstream(world.outside / "victim.pdt") << kPdt;
  std::ofstream(world.outside / "a.map") << kMap;

  std::optional<SmallDisk> disk;
  ChildLimits limits;
  limits.permissionBitsHold = fault.permissionBitsHold;
  if (fault.disk != DiskFault::None && fullDisk == FullDisk::SmallDisk) {
    disk.emplace(world.scenario, 1 << 20, 64);
    ASSERT_TRUE(disk->mounted());
    world.disk = &*disk;
  }
  fault.plant(world);
  if (fault.disk == DiskFault::NoSpace || fault.disk == DiskFault::NoSpaceUntilPrompt) {
    if (disk) {
      disk->fillSpace();
    } else {
      // Below the size of every map and parameter file; the report reaches
      // the disk in 256-byte blocks, and the one after the first fails whole.
      limits.fileSizeBytes = fault.place.starts_with("report") ? 256 : 10;
    }
  } else if (fault.disk == DiskFault::NoEntries) {
    disk->fillEntries();
  } else if (fault.disk == DiskFault::ReadOnly) {
    disk->makeReadOnly();
  }

  world.planted = world.expected = snapshot(world.scenario.folder());
  const Tree outsideBefore = snapshot(world.outside);
  const Tree besideBefore = snapshot(world.scenario.folder().parent_path());

  std::vector<PromptStep> steps;
  for (const Step& step : fault.steps) {
    std::function<void()> act;
    if (step.act) act = [&world, &step] { step.act(world); };
    steps.push_back({step.waitFor, act, step.input});
  }
  const RunResult result = runWithPrompts(world.scenario, fault.arguments, steps, limits);

  fault.outcome(world);
  std::string error = fault.error;
  // Wine reports a write past a file size limit as a general failure.
  if (testingWindowsBuild() && !disk && error == "InputOutputError: Disk Full") error = "InputOutputError: General failure.";
  EXPECT_EQ(result.status, fault.status) << result.out << result.err;
  if (error.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_TRUE(result.err.starts_with("An unhandled exception occurred at $")) << result.err;
    EXPECT_EQ(secondLine(result.err), error);
  }
  if (!fault.line.empty()) {
    EXPECT_TRUE(hasLine(result.out, fault.line)) << result.out;
  }

  damaged += damagedEntries(world.planted, world.expected, snapshot(world.scenario.folder()), "in the folder:");
  EXPECT_TRUE(snapshot(world.scenario.folder()) == world.expected) << "the folder is not as it should be";
  damaged += damagedEntries(outsideBefore, outsideBefore, snapshot(world.outside), "outside the folder:");
  // Beside the two folders nothing may appear.
  const auto beside = [](Tree tree) {
    std::erase_if(tree, [](const auto& item) {
      return item.first.starts_with("scenario") || item.first.starts_with("outside");
    });
    return tree;
  };
  damaged += damagedEntries(beside(besideBefore), beside(besideBefore),
                            beside(snapshot(world.scenario.folder().parent_path())), "beside the folder:");
}

// Root may make device nodes, unless its container forbids it.
bool deviceNodesAvailable() {
  Scenario probe;
  return ::mknod(probe.path("probe").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

bool smallDiskAvailable() {
  Scenario probe;
  return SmallDisk(probe, 1 << 16, 16).mounted();
}

// The Windows build runs through a compatibility layer whose server opens
// the files: it sees no disk mounted for this process, and it keeps root's
// power over permission bits.
TEST(FaultMatrix, EveryWriteUnderEveryFaultLeavesNoFileDamaged) {
  const bool windows = testingWindowsBuild();
  const bool smallDisk = !windows && smallDiskAvailable();
  const bool permissionBits = permissionBitsCanHold();
  const bool deviceNodes = deviceNodesAvailable();
  int runs = 0, attacks = 0, damaged = 0;
  const char* only = std::getenv("FAULT_MATRIX_ONLY");  // a part of a case name: only those run
  for (const Fault& fault : faults()) {
    if (only && (fault.place + ", " + fault.fault).find(only) == std::string::npos) continue;
    if (windows && (fault.posixOnly || fault.permissionBitsHold)) continue;
    if (!windows && fault.windowsOnly) continue;
    if (fault.permissionBitsHold && !permissionBits) continue;
    if (fault.deviceNodes && !deviceNodes) continue;
    std::vector<FullDisk> ways = {FullDisk::SmallDisk};
    if (fault.disk == DiskFault::NoSpace) ways = {FullDisk::SmallDisk, FullDisk::FileSizeLimit};
    for (const FullDisk way : ways) {
      if (fault.disk != DiskFault::None && way == FullDisk::SmallDisk && !smallDisk) continue;
      SCOPED_TRACE(fault.place + ", " + fault.fault +
                   (fault.disk == DiskFault::NoSpace ? way == FullDisk::SmallDisk ? " (small disk)" : " (file size limit)"
                                                     : ""));
      runFault(fault, way, damaged);
      ++runs;
      if (fault.attack) ++attacks;
    }
  }
  std::printf("fault matrix: %d faults (%d of them a hostile folder's attacks), %d files damaged\n", runs, attacks,
              damaged);
  if (!deviceNodes) std::printf("(no device nodes: they cannot be made here)\n");
  if (!smallDisk) {
    std::printf(windows ? "(a full disk only through a file size limit: the Wine server opens the files)\n"
                        : "(a full disk only through a file size limit: a small disk needs root and mount namespaces)\n");
  }
  EXPECT_EQ(damaged, 0);
}

}  // namespace
}  // namespace e2e
