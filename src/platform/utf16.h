#pragma once
// UTF-16 <-> UTF-8 for file contents and Windows names. Unpaired surrogates
// pass through as three-byte sequences (as WTF-8 does), so a conversion there
// and back gives the same code units.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string utf16ToUtf8(std::u16string_view text);
// Bytes that are not UTF-8 (nor an encoded surrogate) become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// The number of code units utf8ToUtf16 gives, and those units appended to
// `out` as bytes in the order given, without a copy of the whole text.
std::size_t utf16Length(std::string_view text);
void appendUtf16Bytes(std::string& out, std::string_view text, bool bigEndian);

}  // namespace platform
