/*
 * Feeds decodeVtKey the bytes a terminal sends and checks both the codes it gives and how many
 * bytes it used up. The count carries meaning: 0 asks for more input, while consumed bytes without
 * codes are a sequence to skip. The second argument says that input is idle, which settles a
 * sequence still incomplete.
 */
#include "platform/vt_keys.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Case {
  const char* bytes;
  std::vector<int> codes;
};

TEST(VtKeys, DecodesTerminalSequencesToBiosCodes) {
  // A second parameter is the modifier, 2 for Shift, 3 for Alt and 5 for Ctrl: F1 is 59, and ESC
  // [1;2P gives 84, ESC [1;5P 94 and ESC [1;3P 104.
  const Case cases[] = {
      {"a", {'a'}},           {"\x03", {3}},            {"\r", {13}},           {"\x1bOM", {13}},
      {"\x1bOP", {0, 59}},    {"\x1bOQ", {0, 60}},      {"\x1bOR", {0, 61}},    {"\x1bOS", {0, 62}},
      {"\x1b[15~", {0, 63}},  {"\x1b[17~", {0, 64}},    {"\x1b[18~", {0, 65}},  {"\x1b[19~", {0, 66}},
      {"\x1b[20~", {0, 67}},  {"\x1b[21~", {0, 68}},    {"\x1b[23~", {0, 133}}, {"\x1b[24~", {0, 134}},
      {"\x1b[1;2P", {0, 84}}, {"\x1b[15;2~", {0, 88}},  {"\x1b[17;2~", {0, 89}}, {"\x1b[21;2~", {0, 93}},
      {"\x1b[1;5P", {0, 94}}, {"\x1b[21;5~", {0, 103}}, {"\x1b[1;3P", {0, 104}}, {"\x1b[21;3~", {0, 113}},
      {"\x1b[23;2~", {0, 135}}, {"\x1b[24;5~", {0, 138}}, {"\x1b[24;3~", {0, 140}}, {"\x1b[11~", {0, 59}},
      {"\x1b[[A", {0, 59}},   {"\x1b[[E", {0, 63}},
      {"\x1b[H", {0, 71}},    {"\x1b[1~", {0, 71}},     {"\x1b[A", {0, 72}},    {"\x1b[5~", {0, 73}},
      {"\x1b[D", {0, 75}},    {"\x1b[C", {0, 77}},      {"\x1b[F", {0, 79}},    {"\x1b[4~", {0, 79}},
      {"\x1b[B", {0, 80}},    {"\x1b[6~", {0, 81}},     {"\x1b[2~", {0, 82}},   {"\x1b[3~", {0, 83}},
      {"\x1bOA", {0, 72}},    {"\x1bOH", {0, 71}},      {"\x1b[1;5A", {0, 141}}, {"\x1b[1;2A", {0, 72}},
      {"\x1b[Z", {0, 15}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    const KeyDecode key = decodeVtKey(bytes, false);
    // substr(1) leaves the leading ESC out of the failure message, so that it does not act on the
    // terminal.
    EXPECT_EQ(key.consumed, bytes.size()) << bytes.substr(1);
    EXPECT_EQ(key.codes, c.codes) << bytes.substr(1);
  }
}

TEST(VtKeys, WaitsForTheRestOfASequenceUnlessInputIsIdle) {
  for (const char* start : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[["}) {
    EXPECT_EQ(decodeVtKey(start, false).consumed, 0u) << start + 1;
    const KeyDecode idle = decodeVtKey(start, true);
    // Only the ESC is taken, as the Escape key; the bytes after it are not consumed.
    EXPECT_EQ(idle.consumed, 1u);
    EXPECT_EQ(idle.codes, std::vector<int>{27});
  }
}

TEST(VtKeys, TakesOneKeyAtATimeAndSkipsUnknownSequences) {
  KeyDecode key = decodeVtKey("\x1b[Ax", false);
  EXPECT_EQ(key.consumed, 3u);
  key = decodeVtKey("\x1b[99~y", false);
  EXPECT_EQ(key.consumed, 5u);
  EXPECT_TRUE(key.codes.empty());
  key = decodeVtKey("\x1b[99999999999999999999~z", false);  // a number too long for any key
  // ESC and [, twenty digits and the ~ make 23; the z stays.
  EXPECT_EQ(key.consumed, 23u);
  EXPECT_TRUE(key.codes.empty());
  key = decodeVtKey("\x1bx", false);  // ESC then an ordinary key: two keys
  EXPECT_EQ(key.consumed, 1u);
  EXPECT_EQ(key.codes, std::vector<int>{27});
}

}  // namespace
}  // namespace platform
