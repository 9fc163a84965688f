/*
 * Turns a failed flush of the saved folders into a fatal error.
 */
#include "files/lasting_saves.h"

#include "platform/file_system.h"
#include "session/fatal_error.h"

void makeSavesLast() {
  if (platform::flushSavedFolders()) raiseFatal(ErrorKind::FileWriteError, "Stream write error");
}
