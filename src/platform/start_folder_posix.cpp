#include "platform/start_folder.h"

namespace platform {

// The working folder is always the one the process was started in.
bool startedInAnotherFolder(std::string&) { return false; }

}  // namespace platform
