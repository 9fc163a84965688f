#include "platform/text_compare.h"

#include <windows.h>

#include "platform/win_error.h"

namespace platform {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Equal texts have as many characters, and a character takes 1 to 4 bytes:
  // this keeps a search for "m" from converting every long line.
  if (a.size() > 4 * b.size() || b.size() > 4 * a.size()) return false;
  const std::wstring wideA = toWide(a);
  const std::wstring wideB = toWide(b);
  if (wideA.empty() || wideB.empty()) return wideA.empty() && wideB.empty();
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wideA.data(), static_cast<int>(wideA.size()),
                        wideB.data(), static_cast<int>(wideB.size())) == CSTR_EQUAL;
}

}  // namespace platform
