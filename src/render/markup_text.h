#pragma once
// Text from a scenario folder inside XML or HTML: names and lines come from
// anywhere, so they are escaped, and what a page would not show as itself
// is shown as its escape (platform/shown_text.h).

#include <cstdint>
#include <string>
#include <string_view>

// &, <, > and " as entities; control characters but the tab, bidi
// characters and bytes that are not UTF-8 as their visible escapes. Safe in
// element content and in double-quoted attributes.
void appendMarkupText(std::string& out, std::string_view text);
std::string markupText(std::string_view text);

// Decimal digits appended without a temporary string.
void appendInteger(std::string& out, std::int64_t value);
