#pragma once
// A parameter file's backup as the run shows and logs it.

#include <string>

struct RunState;

// A failed backup is only a warning: the file is patched without one.
void backupPdtFile(RunState& run, const std::string& name);
