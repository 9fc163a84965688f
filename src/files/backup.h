#pragma once
// Copies of a file taken before it is changed: the file's name followed by
// ".bak", made once and never refreshed.

#include <string>

enum class BackupOutcome { TargetExists, Copied, CopyFailed };

// Whether an entry of the backup name is there, so that backupFile copies
// nothing (TargetExists). A folder of that name does not count.
bool backupTargetExists(const std::string& name);

// Shows and logs nothing, raises nothing: every failure is CopyFailed, and a
// failed copy leaves no backup behind. Never replaces or writes through an
// entry of the backup name.
BackupOutcome backupFile(const std::string& name);

