#pragma once
// The fixed patch of a parameter file: word 13 of lines 7, 8, 9 and 16 set to 0.

#include <cstdint>
#include <string>
#include <string_view>

struct RunState;

// Loads, backs up (with "/B"), patches and saves the named file. A file too
// short for the patch ends the run with ListIndexError and stays unchanged.
void patchPdtFile(RunState& run, const std::string& name);

// The four lines' patch, in memory: a list too short for it fails with
// ListIndexError at the first missing line.
struct LineList;
void patchPdtLines(LineList& list);

// The line with its word `wordNumber` (counted from 1; words are separated by
// spaces only) replaced by `value` in decimal. Every other byte is kept; a
// line without that word comes back unchanged.
std::string replaceWord(std::string_view line, int wordNumber, std::int32_t value);
