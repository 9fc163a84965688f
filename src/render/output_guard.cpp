/*
 * Tells whether writing an output would land on a file that a run uses. foldersOfMap gathers the
 * folders to protect, and outputRefusal checks the output's final name and folder against them, by
 * identity and not by path text, and returns the reason or an empty string.
 */
#include "render/output_guard.h"

#include "files/folder_scan.h"
#include "platform/shown_text.h"

std::string scenarioFileKind(std::string_view name) {
  if (matchesMask(name, "*.map.bak") || matchesMask(name, "*.pdt.bak")) return "a backup";
  if (matchesMask(name, "*.map")) return "a map";
  if (matchesMask(name, "*.pdt")) return "a parameter file";
  if (matchesMask(name, "output.txt")) return "the run's report";
  return {};
}

std::vector<platform::FileIdentity> foldersOfMap(const std::string& map) {
  std::vector<platform::FileIdentity> folders;
  platform::EntryPlace place;
  // placeOf and identityOf return something true on failure, so a folder is added only when it was
  // found.
  if (!platform::placeOf(map, place)) folders.push_back(place.folder);
  // By the name's text: a "\\" only ever adds a folder to keep clear of.
  const std::size_t slash = map.find_last_of("/\\");
  // "a.map" gives ".", "maps/a.map" gives "maps", and "/a.map" gives "/", where cutting at 0 would
  // leave an empty name.
  const std::string named = slash == std::string::npos ? "." : map.substr(0, slash == 0 ? 1 : slash);
  platform::FileIdentity identity;
  if (!platform::identityOf(named, identity)) folders.push_back(identity);
  return folders;
}

std::string outputRefusal(const std::string& output, const std::vector<platform::FileIdentity>& folders) {
  platform::EntryPlace place;
  if (platform::placeOf(output, place)) return {};
  const std::string kind = scenarioFileKind(place.name);
  if (kind.empty()) return {};
  for (const platform::FileIdentity& folder : folders) {
    if (folder == place.folder) {
      return "that is " + platform::escapedText(place.name) + ", " + kind + " of the folder, which is never written";
    }
  }
  return {};
}
