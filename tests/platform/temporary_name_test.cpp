/*
 * Reads temporary file names back to the process that made them. One table holds names that
 * temporaryMaker must accept or refuse, and a round trip feeds it a name built on
 * temporaryNamePrefix, so that the writing and the reading side cannot drift apart unnoticed.
 */
#include "platform/temporary_name.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TemporaryName, TheMakerOfOwnNamesOnlyAndOfEachKind) {
  const struct {
    std::string_view name;
    bool own;
    // The defaults let a refused row stop after own, since its other fields are not compared.
    bool windowsProcess = false;
    std::uint64_t process = 0, started = 0;
  } cases[] = {
      {".bermifier-4242-1.tmp", true, false, 4242},
      {".bermifier-1-17.tmp", true, false, 1},
      {".bermifier-w36-133912345678901234-2.tmp", true, true, 36, 133912345678901234u},
      {".bermifier-w36-2.tmp", false},                // a Windows maker without its start
      {".bermifier-4242-1-2.tmp", false},             // a POSIX maker with one number too many
      {".bermifier-4242.tmp", false},
      {".bermifier--1.tmp", false},
      {".bermifier-+42-1.tmp", false},
      {".bermifier-042-1.tmp", false},
      {".bermifier-42-1.tmp.bak", false},
      {".bermifier-42-1.TMP", false},
      {"bermifier-42-1.tmp", false},
      {".bermifier-42-1x.tmp", false},
      {".bermifier-99999999999999999999999-1.tmp", false},  // beyond any process ID
      {".bermifier-42 -1.tmp", false},
      {"a.map", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::optional<TemporaryMaker> maker = temporaryMaker(c.name);
    // A fatal check, because an accepted row goes on to dereference the optional.
    ASSERT_EQ(maker.has_value(), c.own);
    if (!c.own) continue;
    EXPECT_EQ(maker->windowsProcess, c.windowsProcess);
    EXPECT_EQ(maker->process, c.process);
    EXPECT_EQ(maker->started, c.started);
  }
}

TEST(TemporaryName, APrefixMadeIsReadBack) {
  for (const TemporaryMaker& maker : {TemporaryMaker{false, 4242, 0}, TemporaryMaker{true, 36, 133912345678901234u}}) {
    // The prefix carries all but the last number and the ending, so "7.tmp" completes it: process
    // 4242 gives a name of the form .bermifier-4242-7.tmp.
    const std::optional<TemporaryMaker> read = temporaryMaker(temporaryNamePrefix(maker) + "7.tmp");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->windowsProcess, maker.windowsProcess);
    EXPECT_EQ(read->process, maker.process);
    EXPECT_EQ(read->started, maker.started);
  }
}

}  // namespace
}  // namespace platform
