#pragma once
// UTF-8, the text of the whole program: one rule for how long a sequence is,
// one strict decoder and one encoder.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the sequence that `lead` starts, 1 to 4; 0 for a byte that
// starts none (a continuation byte, C0, C1, F5 to FF).
std::size_t utf8SequenceLength(unsigned char lead);

inline bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

enum class Surrogates { Refused, Accepted };

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // 0: the bytes at that place are not UTF-8
};

// The character at text[at]. Overlong forms, values beyond U+10FFFF, cut
// sequences and (unless accepted, as WTF-8 carries them) surrogates are not
// UTF-8.
Utf8Char decodeUtf8(std::string_view text, std::size_t at, Surrogates surrogates = Surrogates::Refused);

// Any value up to U+10FFFF, surrogates included.
void appendUtf8(std::string& out, char32_t code);

}  // namespace platform
