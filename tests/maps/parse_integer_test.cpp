/*
 * Runs parseInteger over a table of texts that must give a value and a table of texts that must
 * raise a ConversionError, then compares it with hexDigitValue for each single byte after a dollar
 * sign. The fatal errors are caught row by row, so one bad row is reported and the rest still run.
 */
#include "maps/parse_integer.h"

#include <gtest/gtest.h>

#include <limits>

#include "fixtures/expect_fatal.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(ParseInteger, ValidTexts) {
  const struct {
    // A std::string, since the last row is built at run time: 254 zeros and a 7 make 255 bytes,
    // the longest text accepted here.
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"345", 345},
      {"+10", 10},
      {"-5", -5},
      {"007", 7},
      {" \t 7", 7},
      {"\t-7", -7},
      {"$C", 12},
      {"$c", 12},
      {"x1F", 31},
      {"X1f", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"+0x10", 16},
      {"%101", 5},
      {"&17", 15},
      {"2147483647", 2147483647},
      {"-2147483648", kMin},
      {"$7FFFFFFF", 2147483647},
      // Other bases reach all 32 bits, read as two's complement.
      {"$FFFFFFFF", -1},
      {"$80000000", kMin},
      {"-$FFFFFFFF", 1},
      {"-$80000000", kMin},
      {"%11111111111111111111111111111111", -1},
      {"&37777777777", -1},
      {"$00000000FFFFFFFF", -1},
      {std::string(254, '0') + "7", 7},  // 255 bytes
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
    } catch (const FatalError& error) {
      ADD_FAILURE() << c.text << ": " << error.message;
    }
  }
}

TEST(ParseInteger, InvalidTextsNameThemselves) {
  // The limits depend on the base: 2147483648 is one past the decimal maximum, while $100000000 is
  // 2^32, one past what 32 bits hold.
  const std::string cases[] = {
      "", " ", "\t", "+", "-", "$", "x", "X", "0x", "0X", "%", "&", "-$",
      "5 ", "5\t", " 5 ", "1 2", "12a", "1.0", "1e3", "--1", "+-1", "- 1", "$-1", "0x$1", "$$1",
      "%2", "&8", "$G", "0b1", "\xC2\xB9",
      "2147483648", "-2147483649", "99999999999999999999", "$100000000", "&40000000000",
      "%100000000000000000000000000000000",
      std::string(255, '0') + "7",  // 256 bytes, whatever they hold
      std::string(256, ' ') + "7",
  };
  for (const std::string& text : cases) {
    EXPECT_TRUE(raisesFatal([&] { parseInteger(text); }, ErrorKind::ConversionError,
                            "\"" + text + "\" is an invalid integer"))
        << testing::PrintToString(text);
  }
}

// The fast elevation digit lookup must agree with "$" and the character.
TEST(ParseInteger, DigitTableAgreesWithTheDollarForm) {
  for (int c = 0; c < 256; ++c) {
    // Built from a count and a character, so c = 0 gives two bytes, the dollar sign and a NUL,
    // instead of ending the text early.
    const std::string text = "$" + std::string(1, static_cast<char>(c));
    const std::uint8_t fast = hexDigitValue(static_cast<unsigned char>(c));
    try {
      EXPECT_EQ(parseInteger(text), fast) << c;
    } catch (const FatalError&) {
      // A byte that parseInteger refuses must carry the table's mark for no digit, as G does.
      EXPECT_EQ(fast, kNotAHexDigit) << c;
    }
  }
}

}  // namespace
