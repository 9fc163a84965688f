/*
 * Runs parseRenderArguments over tables of argument lists and compares the options it returns. One
 * table covers the action, the names and the switches, the other the range of --hex-size. Wrong
 * usage is reported in the returned options, as an action and a message, so no program has to be
 * started and no file needs to exist.
 */
#include "render/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RenderOptions, ReadsTheMapTheOutputAndTheSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    RenderAction action;
    std::string map, output;
    bool computed;
    std::string error;
    // Last and with a default, so that most rows can leave it out.
    bool elevationsOnly = false;
  };
  const RenderAction draw = RenderAction::Draw, usage = RenderAction::UsageError;
  // Arguments are taken from left to right, and the first help, version or error decides: "-x
  // --help" is an error, "--help -x" is help. After "--" everything is a name, even "-o" or "/?".
  // A repeated -o keeps the last name, and "-" as output leaves outputName empty.
  const Case cases[] = {
      {{"a.map"}, draw, "a.map", "", false, ""},
      {{"-o", "a.svg", "a.map", "--computed"}, draw, "a.map", "a.svg", true, ""},
      {{"a.map", "-oa.svg"}, draw, "a.map", "a.svg", false, ""},
      {{"--output", "a.svg", "a.map"}, draw, "a.map", "a.svg", false, ""},
      {{"--output=a.svg", "a.map"}, draw, "a.map", "a.svg", false, ""},
      {{"a.map", "-o", "-"}, draw, "a.map", "", false, ""},
      {{"a.map", "-o", "b.svg", "-o", "c.svg"}, draw, "a.map", "c.svg", false, ""},
      {{"--", "-odd.map"}, draw, "-odd.map", "", false, ""},
      {{"-"}, draw, "-", "", false, ""},
      {{"a.map", "--output="}, usage, "", "", false, "option -o needs a file name"},
      {{"a.map", "-o", ""}, usage, "", "", false, "option -o needs a file name"},
      {{"a.map", "--", "-o"}, usage, "", "", false, "one map or folder at a time: \"-o\" is one too many"},
      {{"--computed=yes", "a.map"}, usage, "", "", false, "unknown option \"--computed=yes\""},
      {{"-x", "--help"}, usage, "", "", false, "unknown option \"-x\""},
      {{"a.map", "b.map", "--help"}, usage, "", "", false, "one map or folder at a time: \"b.map\" is one too many"},
      {{"--help", "-x"}, RenderAction::Help, "", "", false, ""},
      {{"a.map", "-h"}, RenderAction::Help, "a.map", "", false, ""},
      {{"--version", "--help"}, RenderAction::Version, "", "", false, ""},
      {{"a.map", "--elevations"}, draw, "a.map", "", false, "", true},
      {{"--elevations", "a.map", "--computed"}, usage, "", "", false, "choose one of --computed and --elevations"},
      {{"/?"}, RenderAction::Help, "", "", false, ""},
      {{"a.map", "/?", "-x"}, RenderAction::Help, "a.map", "", false, ""},
      {{"--", "/?"}, draw, "/?", "", false, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible, as in [a.map][-o][].
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const RenderOptions options = parseRenderArguments(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.usageError, c.error);
    // Names and switches are compared for Draw alone, so those given in the help rows are not
    // checked.
    if (c.action != RenderAction::Draw) continue;
    EXPECT_EQ(options.mapName, c.map);
    EXPECT_EQ(options.outputName, c.output);
    EXPECT_EQ(options.computed, c.computed);
    EXPECT_EQ(options.elevationsOnly, c.elevationsOnly);
  }
}

TEST(RenderOptions, HexSizeIsAWholeNumberOfPixelsInRange) {
  struct Case {
    std::vector<std::string> arguments;
    int size;  // 0: wrong usage
  };
  // Both ends of the range, 2 and 400, are accepted; 1 and 401 lie just outside. The whole text
  // must be a number, so 8px fails, and -3 is taken as the option's value, not as an unknown
  // option.
  const Case cases[] = {
      {{"a.map"}, 0 + 0},
      {{"a.map", "--hex-size", "8"}, 8},
      {{"--hex-size=400", "a.map"}, 400},
      {{"a.map", "--hex-size=2"}, 2},
      {{"a.map", "--hex-size", "1"}, -1},
      {{"a.map", "--hex-size=401"}, -1},
      {{"a.map", "--hex-size=8px"}, -1},
      {{"a.map", "--hex-size", "-3"}, -1},
      {{"a.map", "--hex-size="}, -1},
      {{"a.map", "--hex-size"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const RenderOptions options = parseRenderArguments(c.arguments);
    // A negative size stands for wrong usage. The 0 of the first row is what hexSize holds when
    // the option is not given.
    if (c.size < 0) {
      EXPECT_EQ(options.action, RenderAction::UsageError);
      EXPECT_EQ(options.usageError, "option --hex-size needs a whole number of pixels from 2 to 400");
    } else {
      EXPECT_EQ(options.action, RenderAction::Draw);
      EXPECT_EQ(options.hexSize, c.size);
      EXPECT_EQ(options.mapName, "a.map");
    }
  }
}

}  // namespace
