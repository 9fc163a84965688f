#pragma once
// The commonest event of a run: shown on the console with "/V" only, and
// logged whatever "/V" says.

#include <string_view>

#include "session/run_state.h"

void verboseEvent(RunState& run, std::string_view text);
// The log's wording differs from the console's.
void verboseEvent(RunState& run, std::string_view shown, std::string_view logged);
