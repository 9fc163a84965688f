#include "pdt/pdt_patch.h"

#include "files/line_list.h"
#include "pdt/pdt_backup.h"
#include "session/console.h"
#include "session/run_state.h"
#include "session/verbose_event.h"

namespace {

constexpr std::int64_t kPatchedLines[] = {7, 8, 9, 16};
constexpr int kPatchedWord = 13;
constexpr std::int32_t kPatchedValue = 0;

}  // namespace

std::string replaceWord(std::string_view line, int wordNumber, std::int32_t value) {
  std::size_t at = 0;
  for (int word = 1;; ++word) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) return std::string(line);
    if (word == wordNumber) break;
    while (at < line.size() && line[at] != ' ') ++at;
  }
  std::size_t end = line.find(' ', at);
  if (end == std::string_view::npos) end = line.size();
  return std::string(line.substr(0, at)) + std::to_string(value) + std::string(line.substr(end));
}

void patchPdtLines(LineList& list) {
  // Each line is replaced before the next is read, so a short file fails at
  // its first missing line with nothing saved.
  for (const std::int64_t index : kPatchedLines) {
    replace(list, index, replaceWord(get(list, index), kPatchedWord, kPatchedValue));
  }
}

void patchPdtFile(RunState& run, const std::string& name) {
  LineList list;
  const platform::OpenedEntry file = load(list, name, run.options.backup);
  if (run.options.backup) backupPdtFile(run, file);
  patchPdtLines(list);
  save(list, file);
  const std::string text = "PDT file " + name + " successfully processed.";
  verboseEvent(run, text);
}
