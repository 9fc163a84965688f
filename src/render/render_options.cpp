/*
 * Turns the command line into a RenderOptions in one pass from left to right, and holds the help
 * text. Help, version and the first mistake return at once, so arguments after them are not looked
 * at. Checks that need the whole line, such as a missing map or two options that exclude each
 * other, wait until the loop is done. When a value option is repeated, the last one counts.
 */
#include "render/render_options.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace {

// Starts from fresh options, so whatever was parsed before the mistake is dropped and only the
// action and the message are set.
RenderOptions usageError(std::string what) {
  RenderOptions options;
  options.action = RenderAction::UsageError;
  options.usageError = std::move(what);
  return options;
}

}  // namespace

RenderOptions parseRenderArguments(const std::vector<std::string>& arguments) {
  RenderOptions options;
  bool haveMap = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is too short to be an option and counts as a map name, as does anything after
    // "--".
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!optionsEnded && argument == "/?") {
      options.action = RenderAction::Help;
      return options;
    } else if (!isOption) {
      if (haveMap) return usageError("one map or folder at a time: \"" + argument + "\" is one too many");
      options.mapName = argument;
      haveMap = true;
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      options.action = RenderAction::Help;
      return options;
    } else if (argument == "--version") {
      options.action = RenderAction::Version;
      return options;
    } else if (argument == "--computed") {
      options.computed = true;
    } else if (argument == "--elevations") {
      options.elevationsOnly = true;
    } else if (argument == "--hex-size" || argument.rfind("--hex-size=", 0) == 0) {
      std::string value;
      if (argument == "--hex-size") {
        // The next argument is taken as the value even if it starts with "-". As the last
        // argument, --hex-size leaves value empty, which the check below reports.
        if (i + 1 < arguments.size()) value = arguments[++i];
      } else {
        // 11 is the length of "--hex-size=".
        value = argument.substr(11);
      }
      int size = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
      // from_chars stops at the first character that is no digit, so end must be compared too:
      // "20px" parses as 20 but ends at the "p". A number too large for int comes back through
      // error.
      if (value.empty() || error != std::errc() || end != value.data() + value.size() || size < kSmallestHexSize ||
          size > kLargestHexSize) {
        return usageError("option --hex-size needs a whole number of pixels from " + std::to_string(kSmallestHexSize) +
                          " to " + std::to_string(kLargestHexSize));
      }
      options.hexSize = size;
    } else if (argument.rfind("-o", 0) == 0 || argument == "--output" || argument.rfind("--output=", 0) == 0) {
      std::string name;
      if (argument == "-o" || argument == "--output") {
        if (i + 1 < arguments.size()) name = arguments[++i];
      } else {
        // Skips the 2 characters of "-o" or the 9 of "--output=", so "-ohills.svg" and
        // "--output=hills.svg" both give "hills.svg".
        name = argument.substr(argument[1] == 'o' ? 2 : 9);
      }
      // Must come before the next line, because an empty outputName stands for standard output and
      // a forgotten name would pass as that.
      if (name.empty()) return usageError("option -o needs a file name");
      options.outputName = name == "-" ? std::string() : name;
    } else {
      return usageError("unknown option \"" + argument + "\"");
    }
  }
  // Checked only here, so that --help and --version work without a map.
  if (!haveMap) return usageError("no map or folder given");
  if (options.computed && options.elevationsOnly) return usageError("choose one of --computed and --elevations");
  return options;
}

// The default of 20 is written out in the text, so it has to be changed together with
// kNativeHexSize.
std::string usageText() {
  return "Usage: bermifier-render MAP [-o OUT.svg] [--computed | --elevations] [--hex-size PIXELS]\n"
         "       bermifier-render FOLDER [-o OUT.html]\n"
         "Draws one main map as an SVG picture: every hex coloured by its elevation,\n"
         "and each embankment as a thick stroke on the side of the lower hex that\n"
         "faces the higher one. The map is only read, never written.\n"
         "\n"
         "The embankments are the map's own section when it has one; the title\n"
         "says when they differ from what bermifier would compute, and the hexes\n"
         "where they differ are outlined and listed.\n"
         "\n"
         "Given a folder, writes its atlas: one HTML page that tells, file by file,\n"
         "what a run of bermifier there would do (and where it would stop), and\n"
         "draws every main map for panning and zooming in a web browser. Nothing in\n"
         "the folder is written. Without -o, and with standard output a console,\n"
         "the page goes beside the folder as FOLDER-atlas.html, and a map's picture\n"
         "beside the map (hills.map gives hills.svg).\n"
         "\n"
         "  -o, --output FILE  write the picture or page to FILE (default: standard output);\n"
         "                     never a map, parameter file, backup or output.txt of the folder\n"
         "      --computed     draw the embankments computed from the elevations\n"
         "      --elevations   draw the elevations only, no embankments\n"
         "      --hex-size N   make each hex of the picture N pixels wide (default 20)\n"
         "  -h, --help, /?     show this help and exit\n"
         "      --version      show the version and exit\n"
         "\n"
         "Exit status: 0 drawn, 1 the map or folder cannot be drawn, 2 wrong usage.\n";
}
