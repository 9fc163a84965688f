#pragma once
// A parameter file's backup as the run shows and logs it.

#include "platform/opened_entry.h"

struct RunState;

// A failed backup is only a warning: the file is patched without one.
void backupPdtFile(RunState& run, const platform::OpenedEntry& file);
