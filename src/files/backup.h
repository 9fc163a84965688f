#pragma once
// Copies of a file taken before it is changed: the file's name followed by
// ".bak", made once and never refreshed.

#include <string>

#include "platform/opened_entry.h"

enum class BackupOutcome { TargetExists, Copied, CopyFailed };

// Whether an entry of the backup name is there, so that backupFile copies
// nothing (TargetExists). A folder of that name does not count.
bool backupTargetExists(const std::string& name);
bool backupTargetExists(const platform::OpenedEntry& file);

// Shows and logs nothing, raises nothing: every failure is CopyFailed, and a
// failed copy leaves no backup behind. Never replaces or writes through an
// entry of the backup name. The copy holds the file as it is on disk when
// the backup runs: the bytes the load kept while the file is as it was
// loaded, the file's present bytes once it has changed.
BackupOutcome backupFile(const platform::OpenedEntry& file);
