#pragma once

#include <string>
#include <vector>

// One whole run in the working folder. Returns the exit status of a normal
// end; early ends leave through RunStopped or FatalError.
int runBermifier(const std::vector<std::string>& arguments);
