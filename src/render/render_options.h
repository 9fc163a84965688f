#pragma once
// The picture program's command line.

#include <string>
#include <vector>

enum class RenderAction { Draw, Help, Version, UsageError };

struct RenderOptions {
  RenderAction action = RenderAction::Draw;
  std::string mapName;       // a map, or a folder for the atlas
  int hexSize = 0;           // pixels across a hex of the SVG picture; 0: its own size
  std::string outputName;  // empty (or "-" on the command line): standard output
  bool computed = false;
  bool elevationsOnly = false;  // no embankments drawn
  std::string usageError;  // what is wrong, for UsageError
};

inline constexpr int kSmallestHexSize = 2;
inline constexpr int kLargestHexSize = 400;

// Options and the one map or folder name in any order; "--" ends the options.
// --help (also -h, and /? as Windows users type it) and --version act where
// they stand, as the first usage error does.
RenderOptions parseRenderArguments(const std::vector<std::string>& arguments);

std::string usageText();
