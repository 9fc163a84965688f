#pragma once
// Starting the text editor on the report and waiting for it.

#include <string>

#include "platform/sys_error.h"

namespace platform {

struct ViewerRun {
  std::string commandLine;  // as shown in an error message
  SysError error;           // empty when the viewer ran and was waited for
};

// Runs the platform's text editor on fileName in the working folder and
// waits until it ends; its exit status is ignored.
ViewerRun runViewer(const std::string& fileName);

}  // namespace platform
