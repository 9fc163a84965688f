// bermifier-render: draws one map file as an SVG picture.

#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "files/line_list.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "render/map_picture.h"
#include "render/render_error.h"
#include "render/render_options.h"
#include "render/svg_picture.h"
#include "run/fatal_error.h"

namespace {

constexpr int kDrawn = 0;
constexpr int kCannotDraw = 1;
constexpr int kWrongUsage = 2;
constexpr std::string_view kProgram = "bermifier-render";

// Texts end in "\n"; the console gets its own line ends.
std::string withLineEnds(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += platform::consoleLineEnd();
    else out += c;
  }
  return out;
}

int fail(int status, std::string_view name, std::string_view what) {
  std::string message(kProgram);
  message += ": ";
  if (!name.empty()) {
    message += name;
    message += ": ";
  }
  message += what;
  message += '\n';
  if (status == kWrongUsage) message += "Try \"bermifier-render --help\".\n";
  platform::writeErrorStream(withLineEnds(message));
  return status;
}

std::filesystem::path pathOf(const std::string& name) { return std::filesystem::path(std::u8string(name.begin(), name.end())); }

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(pathOf(a), pathOf(b), error) && !error;
}

std::string mapFileName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

int draw(const RenderOptions& options) {
  if (!options.outputName.empty() && sameFile(options.mapName, options.outputName)) {
    return fail(kWrongUsage, options.outputName, "that is the map itself, which is never written");
  }
  std::string bytes;
  if (const platform::SysError error = platform::readWholeFile(options.mapName, bytes)) {
    return fail(kCannotDraw, options.mapName, "cannot be read: " + error.text);
  }
  std::string svg;
  try {
    const LineList map = parseLines(bytes);
    std::string().swap(bytes);
    MapPicture picture = readMapPicture(map, options.computed);
    if (options.elevationsOnly) leaveOutEmbankments(picture);
    svg = buildSvg(picture, pictureTitle(picture, mapFileName(options.mapName)));
  } catch (const RenderError& error) {
    return fail(kCannotDraw, options.mapName, error.message);
  } catch (const FatalError& error) {
    return fail(kCannotDraw, options.mapName, std::string(kindName(error.kind)) + ": " + error.message);
  } catch (const std::bad_alloc&) {
    return fail(kCannotDraw, options.mapName, "too large to draw in the memory there is");
  }
  if (options.outputName.empty()) {
    platform::writeConsole(svg);
    return kDrawn;
  }
  if (const auto failure = platform::replaceFileContents(options.outputName, svg)) {
    return fail(kCannotDraw, options.outputName, "cannot be written: " + failure->error.text);
  }
  return kDrawn;
}

}  // namespace

int main(int argc, char** argv) {
  const RenderOptions options = parseRenderArguments(platform::commandLineArguments(argc, argv));
  switch (options.action) {
    case RenderAction::Help:
      platform::writeConsole(withLineEnds(usageText()));
      return kDrawn;
    case RenderAction::Version:
      platform::writeConsole(withLineEnds(std::string(kProgram) + " " + BERMIFIER_VERSION + "\n"));
      return kDrawn;
    case RenderAction::UsageError:
      return fail(kWrongUsage, {}, options.usageError);
    case RenderAction::Draw:
      break;
  }
  return draw(options);
}
