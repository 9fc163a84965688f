/*
 * Takes one map from loading to its rewritten form, or to a list of maps left alone. planMap
 * decides from the lines, decideReprocessing is called only when a section already exists, and the
 * backup comes before any change. The header parsed during planning is passed on to computeSection
 * and rewriteMap, so grid size and checksum come from one reading.
 */
#include "maps/map_file.h"

#include <utility>

#include "maps/map_backup.h"
#include "maps/map_plan.h"
#include "maps/map_rewrite.h"
#include "maps/parse_integer.h"
#include "maps/reprocessing.h"
#include "session/console.h"
#include "session/run_state.h"
#include "session/verbose_event.h"

namespace {

// The field'th space-separated piece (from 1), or empty text when the line
// has fewer.
std::string_view headerField(std::string_view line, int field) {
  // Each pass drops one field and its space: for field 2 of "40 30 77" one pass leaves "30 77",
  // and the cut below gives "30". Two spaces in a row enclose an empty field, which parseInteger
  // rejects.
  for (int i = 1; i < field; ++i) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line.substr(0, line.find(' '));
}

}  // namespace

MapKind classifyMap(const LineList& map) {
  const std::string_view kind = get(map, 0);
  if (kind == "1") return MapKind::Main;
  if (kind == "0") return MapKind::Submap;
  return MapKind::Corrupt;
}

MapHeader readMapHeader(std::string_view line) {
  MapHeader header;
  header.width = parseInteger(headerField(line, 1));
  header.height = parseInteger(headerField(line, 2));
  header.checksum = parseInteger(headerField(line, 3));
  return header;
}

MainMapLayout readMainMapLayout(const LineList& map) {
  MainMapLayout layout;
  layout.header = readMapHeader(get(map, 1));
  layout.sectionLine = find(map, "m");
  return layout;
}

void processMapFile(RunState& run, const std::string& name) {
  LineList map;
  const platform::OpenedEntry file = load(map, name, run.options.backup);

  const MapPlan plan = planMap(map);
  switch (plan.step) {
    case MapStep::SkipEmpty:
      writeLine("Map " + name + " is empty! Skipping...");
      logLine(run.log, "Map " + name + " was empty and was not processed.");
      run.skippedMaps.push_back(name);
      return;
    case MapStep::IgnoreSubmap:
      verboseEvent(run, "Map file " + name + " is a submap of " + std::string(get(map, 1)) + " and was not processed.");
      run.ignoredSubmaps.push_back(name);
      return;
    case MapStep::SkipCorrupt:
      verboseEvent(run, "Map file " + name + " contains corrupted data and was skipped.");
      run.skippedMaps.push_back(name);
      return;
    case MapStep::Process:
      break;
  }

  // When the answer is no, decideReprocessing has already listed and reported the map, so the
  // return below adds nothing.
  const bool answeredYes = plan.asks() && decideReprocessing(run, name);
  if (!isRewritten(plan, answeredYes)) return;

  // Backup of the map before it changes; a failed one ends the run.
  if (run.options.backup) backupMapFile(run, file);

  run.processedMaps.push_back(name);
  // The codes are computed as an argument, so an elevation that fails to decode does so before any
  // line changes.
  rewriteMap(file, map, plan.layout.header, plan.layout.sectionLine, computeSection(map, plan.layout.header));
}
