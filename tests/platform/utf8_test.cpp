/*
 * Holds decodeUtf8, appendUtf8 and utf8SequenceLength to strict UTF-8. A table decodes each
 * sequence twice, strictly and with surrogates accepted; a sweep covers all 256 lead bytes; a last
 * test encodes code points and decodes them again.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Both builds run this table: their text layer is one.
TEST(Utf8, DecodesStrictly) {
  const struct {
    const char* what;
    std::string bytes;
    char32_t code;
    std::size_t length;  // 0: not UTF-8
    std::size_t lengthAsWtf8;
  } cases[] = {
      {"ASCII", "m", U'm', 1, 1},
      {"NUL", std::string(1, '\0'), 0, 1, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2, 2},
      {"soft hyphen", "\xC2\xAD", 0xAD, 2, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, 4},
      {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      {"overlong m", "\xC1\xAD", 0, 0, 0},
      {"overlong NUL", "\xC0\x80", 0, 0, 0},
      {"overlong three bytes", "\xE0\x81\xAD", 0, 0, 0},
      {"overlong four bytes", "\xF0\x80\x81\xAD", 0, 0, 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
      {"lead F5", "\xF5\x80\x80\x80", 0, 0, 0},
      {"lone continuation", "\x80", 0, 0, 0},
      {"cut sequence", "\xE2\x82", 0, 0, 0},
      {"continuation missing", "\xE2" "a\xAC", 0, 0, 0},
      {"FF", "\xFF", 0, 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0, 3},
  };
  for (const auto& c : cases) {
    const Utf8Char strict = decodeUtf8(c.bytes, 0);
    EXPECT_EQ(strict.length, c.length) << c.what;
    // With length 0 nothing was decoded, so the code is not compared.
    if (c.length != 0) {
      EXPECT_EQ(strict.code, c.code) << c.what;
    }
    // Only the surrogate row differs here: ED A0 80 is refused by the strict call and taken as 3
    // bytes by this one.
    EXPECT_EQ(decodeUtf8(c.bytes, 0, Surrogates::Accepted).length, c.lengthAsWtf8) << c.what;
  }
}

TEST(Utf8, SequenceLengthByLeadByte) {
  const struct {
    unsigned first, last;
    // Zero marks a byte that cannot lead: a continuation, C0 and C1, or F5 and above.
    std::size_t length;
  } ranges[] = {{0x00, 0x7F, 1}, {0x80, 0xC1, 0}, {0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}, {0xF5, 0xFF, 0}};
  for (const auto& range : ranges) {
    for (unsigned lead = range.first; lead <= range.last; ++lead) {
      EXPECT_EQ(utf8SequenceLength(static_cast<unsigned char>(lead)), range.length) << lead;
    }
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  // These lie on both sides of each change in length, such as U+7FF in 2 bytes and U+800 in 3.
  for (const char32_t code : {U'\0', U'm', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string bytes;
    appendUtf8(bytes, code);
    const Utf8Char back = decodeUtf8(bytes, 0);
    EXPECT_EQ(back.code, code);
    EXPECT_EQ(back.length, bytes.size());
  }
  // Encoding does not refuse a surrogate, so this one is compared as bytes; the strict decoder
  // would give length 0.
  std::string surrogate;
  appendUtf8(surrogate, 0xDC00);
  EXPECT_EQ(surrogate, "\xED\xB0\x80");
}

}  // namespace
}  // namespace platform
