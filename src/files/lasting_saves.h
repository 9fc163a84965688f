#pragma once

// The saves made so far survive a power cut: their folders are flushed. A
// flush that fails leaves saves whose lasting cannot be promised, which ends
// the run as a failed write of a save does (FileWriteError).
void makeSavesLast();
