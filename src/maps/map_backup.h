#pragma once
// A map's backup as the run shows and logs it.

#include <string>

struct RunState;

// A failed backup ends the run: the map is not changed without one.
void backupMapFile(RunState& run, const std::string& name);
