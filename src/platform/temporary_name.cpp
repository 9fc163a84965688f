/*
 * Builds the front of a temporary's name from its maker, and reads the maker back from a whole
 * name. Both directions must keep the same layout: after the fixed start, process 12 gives 12-, or
 * w12-500- for a Windows process with 500 as its started value.
 */
#include "platform/temporary_name.h"

#include <charconv>

namespace platform {

namespace {

constexpr std::string_view kStart = ".bermifier-";
constexpr std::string_view kEnd = ".tmp";

// A decimal number (digits alone, no sign, no leading zero but for 0 itself)
// and what follows it.
bool takeNumber(std::string_view& text, std::uint64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last || *first < '0' || *first > '9') return false;
  // A number too big for 64 bits is refused as well; the text is shortened only on success.
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || (*first == '0' && end - first > 1)) return false;
  text.remove_prefix(static_cast<std::size_t>(end - first));
  return true;
}

bool takeDash(std::string_view& text) {
  if (!text.starts_with('-')) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::string temporaryNamePrefix(const TemporaryMaker& maker) {
  std::string prefix(kStart);
  if (maker.windowsProcess) prefix += "w";
  prefix += std::to_string(maker.process) + "-";
  if (maker.windowsProcess) prefix += std::to_string(maker.started) + "-";
  return prefix;
}

std::optional<TemporaryMaker> temporaryMaker(std::string_view name) {
  if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return std::nullopt;
  // The lengths cannot underflow: the start ends in a dash, which the end lacks, so the two never
  // overlap.
  std::string_view rest = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  TemporaryMaker maker;
  maker.windowsProcess = rest.starts_with('w');
  if (maker.windowsProcess) rest.remove_prefix(1);
  std::uint64_t count = 0;
  if (!takeNumber(rest, maker.process) || !takeDash(rest)) return std::nullopt;
  if (maker.windowsProcess && (!takeNumber(rest, maker.started) || !takeDash(rest))) return std::nullopt;
  // The count is checked for form and then dropped; anything after it, as in 12-3x, rejects the
  // name.
  if (!takeNumber(rest, count) || !rest.empty()) return std::nullopt;
  return maker;
}

}  // namespace platform
