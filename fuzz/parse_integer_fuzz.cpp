// parseInteger against the integer syntax read straight off its rules: the
// same value for every text it accepts, a ConversionError naming the text
// for every other.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "maps/parse_integer.h"
#include "session/fatal_error.h"

namespace {

// Peels off blanks, one sign and one base prefix in that order, then range-checks the digits;
// nullopt means parseInteger must throw.
std::optional<std::int32_t> expected(std::string_view text) {
  // The length counts leading blanks too, since nothing has been skipped yet.
  if (text.size() > 255) return std::nullopt;
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return std::nullopt;
  const bool negative = text[at] == '-';
  // The sign comes before the prefix: "-$10" gives -16, while "$-10" is refused at the digits.
  if (text[at] == '+' || text[at] == '-') ++at;
  std::string_view rest = text.substr(at);
  int base = 10;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    rest.remove_prefix(2);
  } else if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    base = 16;
    rest.remove_prefix(1);
  } else if (rest.starts_with('%')) {
    base = 2;
    rest.remove_prefix(1);
  } else if (rest.starts_with('&')) {
    base = 8;
    rest.remove_prefix(1);
  }
  // A lone sign or prefix, such as "-" or "$", ends here.
  if (rest.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;  // from_chars of an unsigned type takes digits only, no sign
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  // Trailing blanks also leave end short of the text's end, so "5 " is refused.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  // Prefixed numbers may fill all 32 bits; decimal ones must fit the signed range, so
  // "-2147483648" passes and "2147483648" does not.
  const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  if (magnitude > limit) return std::nullopt;
  const auto bits = static_cast<std::uint32_t>(magnitude);
  // Negating while unsigned wraps instead of overflowing: "$FFFFFFFF" gives -1 and "-$FFFFFFFF"
  // gives 1.
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = expected(text);
  try {
    const std::int32_t got = parseInteger(text);
    fuzz::require(want.has_value() && *want == got);
  } catch (const FatalError& error) {
    // Throwing on a text that has an expected value fails too.
    fuzz::require(!want.has_value());
    fuzz::require(error.kind == ErrorKind::ConversionError);
    fuzz::require(error.message == "\"" + std::string(text) + "\" is an invalid integer");
  }
  return 0;
}
