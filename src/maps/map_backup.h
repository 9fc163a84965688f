#pragma once
// A map's backup as the run shows and logs it.

#include "platform/opened_entry.h"

struct RunState;

// A failed backup ends the run: the map is not changed without one.
void backupMapFile(RunState& run, const platform::OpenedEntry& file);
