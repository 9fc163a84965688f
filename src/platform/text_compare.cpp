/*
 * Compares two UTF-8 texts in one pass, with an index into each. Two ASCII bytes are compared
 * directly; otherwise both characters are decoded and their foldings looked up in the sorted
 * kFoldings table.
 */
#include "platform/text_compare.h"

#include <algorithm>
#include <iterator>

#include "platform/ascii_case.h"
#include "platform/utf8.h"

namespace platform {

namespace {

struct Folding {
  char32_t from, to;
};

constexpr Folding kFoldings[] = {
#include "platform/case_folding_table.inc"
};

// The binary search needs the table in ascending order of `from`; a code without an entry folds to
// itself.
char32_t folded(char32_t code) {
  const auto found = std::lower_bound(std::begin(kFoldings), std::end(kFoldings), code,
                                      [](const Folding& folding, char32_t c) { return folding.from < c; });
  return found != std::end(kFoldings) && found->from == code ? found->to : code;
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // This keeps a search for "m" from decoding every long line.
  if (!mayEqualIgnoringCase(a.size(), b.size())) return false;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x < 0x80 && y < 0x80) {
      if (asciiLower(x) != asciiLower(y)) return false;
      ++i;
      ++j;
      continue;
    }
    // Reached also when just one side is ASCII, since folding may join characters of different
    // byte lengths; hence the two indices.
    const Utf8Char p = decodeUtf8(a, i), q = decodeUtf8(b, j);
    if (p.length == 0 || q.length == 0) {
      // A stray byte matches the same stray byte, not a decoded character.
      if (p.length != q.length || x != y) return false;
      ++i;
      ++j;
      continue;
    }
    if (folded(p.code) != folded(q.code)) return false;
    i += p.length;
    j += q.length;
  }
  return i == a.size() && j == b.size();
}

}  // namespace platform
