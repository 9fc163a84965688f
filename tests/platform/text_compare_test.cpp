#include "platform/text_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

// Both builds run this table and must agree on every line of it.
TEST(EqualIgnoringCase, CaseAloneIsIgnored) {
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"m", "m", true},
      {"M", "m", true},
      {"x", "X", true},
      {"", "", true},
      {"", "m", false},
      {"mm", "m", false},
      {" m", "m", false},
      // Nothing is ignorable: NUL, soft hyphen, zero-width space.
      {"m\0"s, "m", false},
      {"\0m"s, "m", false},
      {"x\0"s, "x", false},
      {"m\xC2\xAD", "m", false},
      {"m\xE2\x80\x8B", "m", false},
      {"m\0"s, "M\0"s, true},
      // Bytes that are not UTF-8 equal only themselves.
      {"\xC1\xAD", "m", false},
      {"\xC1\xAD", "M", false},
      {"\xC1\xAD", "\xC1\xAD", true},
      {"\xC1\xAD", "\xC1\x8D", false},
      {"\xE0\x81\xAD", "m", false},
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
      {"\xC3" "A", "\xC3" "a", true},
      {"\xC3", "\xC3\xA9", false},
      {"\xED\xA0\x80", "\xED\xA0\x80", true},
      // Simple case folding beyond ASCII.
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},                // É, é
      {"\xCE\xA3", "\xCF\x82", true},                                  // Σ, final ς
      {"\xE2\x84\xAA", "k", true},                                     // Kelvin sign, k
      {"\xC5\xBF", "S", true},                                         // long s, S
      {"\xC7\x85", "\xC7\x86", true},                                  // Dž, dž
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},                  // Deseret
      {"\xE2\x93\x82", "\xE2\x93\x9C", true},                          // circled M, m
      {"\xC3\x9F", "ss", false},                                       // ß: full folding only
      {"\xC4\xB0", "i", false},                                        // İ: a Turkish mapping only
      {"\xC3\xA9", "e\xCC\x81", false},                                // no normalisation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalIgnoringCase(c.a, c.b), c.equal) << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
    EXPECT_EQ(equalIgnoringCase(c.b, c.a), c.equal) << testing::PrintToString(c.b) << " " << testing::PrintToString(c.a);
  }
}

}  // namespace
}  // namespace platform
