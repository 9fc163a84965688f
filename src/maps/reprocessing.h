#pragma once

#include <string>

struct RunState;

// For a map that already holds an embankment section: the remembered answer,
// or a one-key question. True when the map is to be processed again; a skip
// lists the map in skippedMaps; the exit answer ends the run.
bool decideReprocessing(RunState& run, const std::string& name);
