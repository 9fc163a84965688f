#pragma once
// The files of a scenario folder that bermifier-render never writes over:
// whatever a run there reads or writes.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_place.h"

// "a map", "a parameter file", "a backup", "the run's report", by the name
// alone and ignoring letter case, or empty for a name a run leaves alone.
std::string scenarioFileKind(std::string_view name);

// The folders a map is of: the one its name gives, and the one its links
// end in. Those the system cannot tell are left out.
std::vector<platform::FileIdentity> foldersOfMap(const std::string& map);

// Why writing `output` would write over a file of one of `folders`, where
// the output finally lands once links are followed; empty when it would not,
// or when that cannot be told (the write then fails on its own).
std::string outputRefusal(const std::string& output, const std::vector<platform::FileIdentity>& folders);
