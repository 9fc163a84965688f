#pragma once
// The fixed patch of a parameter file: word 13 of lines 7, 8, 9 and 16 set to 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RunState;

// Loads, backs up (with "/B"), patches and saves the named file. A file too
// short for the patch ends the run with ListIndexError and stays unchanged.
void patchPdtFile(RunState& run, const std::string& name);

// What the patch does to each of its four lines, worked out from the lines
// alone: a list too short for it fails with ListIndexError at the first
// missing line. The run applies it; the atlas tells it.
enum class PdtLineChange {
  Patched,      // word 13 becomes 0
  AlreadyZero,  // word 13 is 0 already: the line stays as it is
  NoSuchWord,   // fewer than 13 words (only spaces separate them): the line stays as it is
};
struct PdtLinePatch {
  std::int64_t index = 0;  // from 0
  PdtLineChange change = PdtLineChange::Patched;
  int words = 0;
  std::string patched;  // the line as the patch leaves it
};
struct LineList;
std::vector<PdtLinePatch> planPdtPatch(const LineList& list);
void applyPdtPatch(LineList& list, std::vector<PdtLinePatch> patch);

// Both at once: the four lines' patch, in memory.
void patchPdtLines(LineList& list);

// The word the patch sets, and the value it sets it to.
inline constexpr int kPatchedWord = 13;
inline constexpr std::int32_t kPatchedValue = 0;

// The line with its word `wordNumber` (counted from 1; words are separated by
// spaces only) replaced by `value` in decimal. Every other byte is kept; a
// line without that word comes back unchanged.
std::string replaceWord(std::string_view line, int wordNumber, std::int32_t value);
