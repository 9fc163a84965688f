/*
 * Sets one word in four fixed lines to zero, in two steps: planPdtPatch builds the new text of all
 * the lines without touching the list, and applyPdtPatch puts it in. A missing line therefore
 * fails before the first replacement, when patchPdtFile has not saved anything yet.
 */
#include "pdt/pdt_patch.h"

#include <utility>

#include "files/line_list.h"
#include "pdt/pdt_backup.h"
#include "session/console.h"
#include "session/run_state.h"
#include "session/verbose_event.h"

namespace {

// Indexes from 0, so the list needs at least 17 lines.
constexpr std::int64_t kPatchedLines[] = {7, 8, 9, 16};

// Words as replaceWord counts them: runs of anything but a space.
int wordCount(std::string_view line) {
  int words = 0;
  bool inWord = false;
  for (const char c : line) {
    if (c != ' ' && !inWord) ++words;
    inWord = c != ' ';
  }
  return words;
}

}  // namespace

std::string replaceWord(std::string_view line, int wordNumber, std::int32_t value) {
  std::size_t at = 0;
  for (int word = 1;; ++word) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) return std::string(line);
    if (word == wordNumber) break;
    while (at < line.size() && line[at] != ' ') ++at;
  }
  // The spaces on both sides are kept: word 2 of "5  12 7" set to 0 gives "5  0 7".
  std::size_t end = line.find(' ', at);
  if (end == std::string_view::npos) end = line.size();
  return std::string(line.substr(0, at)) + std::to_string(value) + std::string(line.substr(end));
}

std::vector<PdtLinePatch> planPdtPatch(const LineList& list) {
  std::vector<PdtLinePatch> patch;
  for (const std::int64_t index : kPatchedLines) {
    const std::string_view line = get(list, index);
    PdtLinePatch& step = patch.emplace_back();
    step.index = index;
    step.words = wordCount(line);
    step.patched = replaceWord(line, kPatchedWord, kPatchedValue);
    // The missing word is tested first, because replaceWord returns such a line unchanged and it
    // would pass for AlreadyZero. Text is compared, not numbers: a word "00" becomes "0" and
    // counts as Patched.
    step.change = step.words < kPatchedWord  ? PdtLineChange::NoSuchWord
                  : step.patched == line     ? PdtLineChange::AlreadyZero
                                             : PdtLineChange::Patched;
  }
  return patch;
}

void applyPdtPatch(LineList& list, std::vector<PdtLinePatch> patch) {
  // One line takes the place of one line, so the indexes still to come stay right.
  for (PdtLinePatch& step : patch) replace(list, step.index, std::move(step.patched));
}

void patchPdtLines(LineList& list) { applyPdtPatch(list, planPdtPatch(list)); }

void patchPdtFile(RunState& run, const std::string& name) {
  LineList list;
  const platform::OpenedEntry file = load(list, name, run.options.backup);
  if (run.options.backup) backupPdtFile(run, file);
  applyPdtPatch(list, planPdtPatch(list));
  save(list, file);
  const std::string text = "PDT file " + name + " successfully processed.";
  verboseEvent(run, text);
}
