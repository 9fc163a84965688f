// bermifier-render: draws one map file as an SVG picture, or a folder as its
// atlas page.

#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/line_list.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "render/atlas_page.h"
#include "render/folder_prediction.h"
#include "render/map_picture.h"
#include "render/render_error.h"
#include "render/render_options.h"
#include "render/svg_picture.h"
#include "session/fatal_error.h"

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

std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

int writeOutput(const std::string& outputName, const std::string& bytes) {
  if (outputName.empty()) {
    platform::writeConsole(bytes);
    return kDrawn;
  }
  platform::SaveStep failedStep{};
  if (const platform::SysError error = platform::replaceFileContents(outputName, bytes, failedStep)) {
    return fail(kCannotDraw, outputName, "cannot be written: " + error.text);
  }
  platform::flushSavedFolders();
  return kDrawn;
}

// The folder's own name, for the page; "." is named too.
std::string folderTitle(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path whole = std::filesystem::absolute(folder, error).lexically_normal();
  if (!whole.has_filename()) whole = whole.parent_path();
  const std::string name = pathText(whole.filename());
  return name.empty() ? pathText(folder) : name;
}

// Beside the folder, never in it: "maps/" and "maps" both give "maps-atlas.html".
std::string besideFolder(const std::filesystem::path& folder) {
  std::filesystem::path path = folder.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  if (path.empty() || path.filename() == "." || path.filename() == "..") {
    std::error_code error;
    path = std::filesystem::absolute(path, error).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
  }
  return pathText(path) + "-atlas.html";
}

// The scan entry as a path from the folder.
std::filesystem::path entryPath(const std::string& entry) { return pathOf(entryFileName(entry)); }

// Scans, reads and predicts from within the folder, as a run there would;
// the page is written from where the program was started.
int drawAtlas(const RenderOptions& options) {
  namespace fs = std::filesystem;
  const fs::path folder = pathOf(options.mapName);
  std::string outputName = options.outputName;
  const bool beside = outputName.empty() && platform::consoleOutputIsInteractive();
  if (beside) outputName = besideFolder(folder);
  std::error_code error;
  const fs::path output = outputName.empty() ? fs::path() : fs::absolute(pathOf(outputName), error);
  const fs::path home = fs::current_path(error);
  const std::string title = folderTitle(folder);
  fs::current_path(folder, error);
  if (error) return fail(kCannotDraw, options.mapName, "cannot be opened as a folder: " + error.message());

  // The page goes out in pieces: each map's drawing is let go once its
  // section of the page is written.
  std::vector<std::string> pieces(1);
  std::string refused;
  platform::keepFreedMemory();  // maps of similar size, one after another, as in a run
  try {
    std::vector<FilePrediction> files = scanForPrediction();
    for (const FilePrediction& file : files) {
      for (const fs::path& read : {entryPath(file.name), entryPath(file.name + ".bak")}) {
        std::error_code same;
        if (!output.empty() && fs::equivalent(read, output, same) && !same) refused = pathText(read);
      }
    }
    for (std::size_t i = 0; i < files.size() && refused.empty(); ++i) {
      predictFile(files, i);
      if (!files[i].picture) continue;
      pieces.push_back(atlasMapSection(files[i], static_cast<int>(pieces.size())));
      files[i].picture.reset();
    }
    pieces.front() = atlasHead(files, title);
    pieces.push_back(atlasTail());
  } catch (const std::bad_alloc&) {
    fs::current_path(home, error);
    return fail(kCannotDraw, options.mapName, "too large to draw in the memory there is");
  }
  fs::current_path(home, error);
  if (error) return fail(kCannotDraw, pathText(home), "cannot go back to the starting folder: " + error.message());
  if (!refused.empty()) {
    return fail(kWrongUsage, outputName, "that is " + refused + " of the folder, which is never written");
  }

  int status = kDrawn;
  if (outputName.empty()) {
    for (const std::string& piece : pieces) platform::writeConsole(piece);
  } else {
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    platform::SaveStep failedStep{};
    if (const platform::SysError failure = platform::replaceFileContents(outputName, views, failedStep)) {
      status = fail(kCannotDraw, outputName, "cannot be written: " + failure.text);
    }
    platform::flushSavedFolders();
  }
  if (status == kDrawn && beside) {
    platform::writeConsole(withLineEnds(std::string(kProgram) + ": wrote the atlas of " + options.mapName + " to " +
                                        outputName + "\n"));
  }
  return status;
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
    const std::int64_t elements = svgElementCount(picture);
    if (elements > kMostSvgElements) {
      return fail(kCannotDraw, options.mapName,
                  std::to_string(picture.width) + " by " + std::to_string(picture.height) + " hexes make about " +
                      std::to_string(elements) + " SVG elements, more than SVG viewers load (" +
                      std::to_string(kMostSvgElements) +
                      "); draw its folder as an atlas instead: bermifier-render FOLDER -o atlas.html");
    }
    svg = buildSvg(picture, pictureTitle(picture, mapFileName(options.mapName)),
                   options.hexSize > 0 ? options.hexSize : kNativeHexSize);
  } catch (const RenderError& error) {
    return fail(kCannotDraw, options.mapName, error.message);
  } catch (const FatalError& error) {
    return fail(kCannotDraw, options.mapName, std::string(kindName(error.kind)) + ": " + error.message);
  } catch (const std::bad_alloc&) {
    return fail(kCannotDraw, options.mapName, "too large to draw in the memory there is");
  }
  return writeOutput(options.outputName, svg);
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
  std::error_code error;
  if (std::filesystem::is_directory(pathOf(options.mapName), error)) return drawAtlas(options);
  return draw(options);
}
