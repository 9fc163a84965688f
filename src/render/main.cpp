// bermifier-render: draws one map file as an SVG picture, or a folder as its
// atlas page.

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_scan.h"
#include "files/line_list.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_place.h"
#include "platform/shown_text.h"
#include "platform/terminal_text.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "render/atlas_page.h"
#include "render/folder_prediction.h"
#include "render/map_picture.h"
#include "render/output_guard.h"
#include "render/render_error.h"
#include "render/render_options.h"
#include "render/svg_picture.h"
#include "session/fatal_error.h"

namespace {

// These are the process exit statuses. Zero also means "nothing refused" where refuseOutput
// answers, so its callers can test the result as a condition.
constexpr int kDrawn = 0;
constexpr int kCannotDraw = 1;
constexpr int kWrongUsage = 2;
constexpr std::string_view kProgram = "bermifier-render";

// Texts end in "\n"; the console gets its own line ends.
std::string withLineEnds(std::string_view text) {
  // Meant for short messages and help. Pictures and pages go to the output as built, without
  // passing through here.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += platform::consoleLineEnd();
    else out += c;
  }
  return out;
}

// Hands the status back so that a caller can report and leave in one return statement. An empty
// name drops the name part: a usage error reads "bermifier-render: ..." with nothing between.
int fail(int status, std::string_view name, std::string_view what) {
  std::string message(kProgram);
  message += ": ";
  if (!name.empty()) {
    message += name;
    message += ": ";
  }
  message += what;
  // Names come from anywhere: a terminal never gets their control characters.
  if (platform::masksControlCharacters(platform::ConsoleStream::Error)) message = platform::maskControlCharacters(message);
  // The line end joins after the masking, which would otherwise see it as one more control
  // character.
  message += '\n';
  if (status == kWrongUsage) message += "Try \"bermifier-render --help\".\n";
  platform::writeErrorStream(withLineEnds(message));
  return status;
}

// The line that says where a picture or a page went, when it went to a file
// in place of the terminal.
void tellWritten(std::string_view what, const std::string& given, const std::string& outputName) {
  std::string line = std::string(kProgram) + ": wrote the " + std::string(what) + " of " + given + " to " + outputName;
  if (platform::masksControlCharacters(platform::ConsoleStream::Output)) line = platform::maskControlCharacters(line);
  platform::writeConsole(withLineEnds(line + "\n"));
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The name as given, without trailing separators and "." steps.
std::string trimmedFolderName(std::string name) {
  // Both cuts repeat until neither applies, since one can uncover the other: "maps/./" loses its
  // last "/", then "/.", and comes out as "maps". A lone "/" keeps its one character, and "a/.."
  // stays whole because the character before its last dot is no separator.
  for (;;) {
    while (name.size() > 1 && isSeparator(name.back())) name.pop_back();
    if (name.size() < 2 || name.back() != '.' || !isSeparator(name[name.size() - 2])) return name;
    name.resize(name.size() - 2);
  }
}

std::string lastStep(const std::string& name) {
  // Without a separator the whole name is the step; a name that ends in one gives an empty step,
  // so callers with folder names trim first.
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

// Tells whether a step names the folder itself. ".", ".." and a drive such as "C:" only point at
// it, so the callers turn to the absolute name instead. The test for empty has to come first, as
// back() needs a character.
bool isOwnName(const std::string& step) { return !step.empty() && step != "." && step != ".." && step.back() != ':'; }

std::string mapFileName(const std::string& name) { return lastStep(name); }

// A map's picture beside it, named as the atlas is: "hills.map" gives "hills.svg".
std::string pictureBesideMap(const std::string& name) {
  std::string stem = name;
  // The length test keeps a file called just ".map" from losing its whole name: it gives
  // ".map.svg". A name that does not match the mask keeps its ending too, so "hills.txt" gives
  // "hills.txt.svg".
  if (stem.size() > 4 && matchesMask(stem, "*.map")) stem.resize(stem.size() - 4);
  return stem + ".svg";
}

int refuseOutput(const std::string& outputName, const std::vector<platform::FileIdentity>& folders) {
  // An empty reason means the output may be written, and the zero returned then lets the caller go
  // on.
  const std::string why = outputRefusal(outputName, folders);
  return why.empty() ? kDrawn : fail(kWrongUsage, outputName, why);
}

// The folder's own name, for the page ("." is named too), and where its page
// goes by default: beside the folder, never in it: "maps/" and "maps" both
// give "maps-atlas.html". `inside` is the folder's absolute name.
std::string folderTitle(const std::string& given, const std::string& inside) {
  // With "." given and "/data/maps" as the absolute name, the title is "maps". At a root no step
  // is left in either name, and the name as given has to do.
  const std::string step = lastStep(trimmedFolderName(given));
  if (isOwnName(step)) return step;
  const std::string whole = lastStep(trimmedFolderName(inside));
  return whole.empty() ? given : whole;
}

std::string besideFolder(const std::string& given, const std::string& inside) {
  const std::string trimmed = trimmedFolderName(given);
  // The path in front is kept: "../maps/" gives "../maps-atlas.html", while "." inside
  // "/data/maps" gives "/data/maps-atlas.html".
  return (isOwnName(lastStep(trimmed)) ? trimmed : trimmedFolderName(inside)) + "-atlas.html";
}

// Scans, reads and predicts from within the folder, as a run there would;
// the page is written from where the program was started.
int drawAtlas(const RenderOptions& options) {
  // The folder is entered twice. The first visit just learns its absolute name; the output name is
  // then settled and checked from the starting folder, where relative names belong; the second
  // visit does the reading.
  std::string home, inside;
  if (const platform::SysError error = platform::workingFolder(home)) {
    return fail(kCannotDraw, ".", "the working folder cannot be named: " + error.text);
  }
  if (const platform::SysError error = platform::enterFolder(options.mapName)) {
    return fail(kCannotDraw, options.mapName, "cannot be opened as a folder: " + error.text);
  }
  // A failure here is held until the program is back in the starting folder, and reported then.
  const platform::SysError named = platform::workingFolder(inside);
  if (const platform::SysError error = platform::enterFolder(home)) {
    return fail(kCannotDraw, home, "cannot go back to the starting folder: " + error.text);
  }
  if (named) return fail(kCannotDraw, options.mapName, "cannot be opened as a folder: " + named.text);

  std::string outputName = options.outputName;
  // The default name is used just for a terminal. Redirected output leaves outputName empty, and
  // the page goes down the pipe.
  const bool beside = outputName.empty() && platform::consoleOutputIsInteractive();
  if (beside) outputName = besideFolder(options.mapName, inside);
  const std::string title = platform::escapedText(folderTitle(options.mapName, inside));
  if (!outputName.empty()) {
    // The identity has to be taken before the folder is entered again, because a relative mapName
    // is resolved from the starting folder.
    platform::FileIdentity folder;
    if (const platform::SysError error = platform::identityOf(options.mapName, folder)) {
      return fail(kCannotDraw, options.mapName, "cannot be opened as a folder: " + error.text);
    }
    if (const int refused = refuseOutput(outputName, {folder})) return refused;
  }
  if (const platform::SysError error = platform::enterFolder(options.mapName)) {
    return fail(kCannotDraw, options.mapName, "cannot be opened as a folder: " + error.text);
  }

  // The page goes out in pieces: each map's drawing is let go once its
  // section of the page is written.
  std::vector<std::string> pieces(1);
  platform::keepFreedMemory();  // maps of similar size, one after another, as in a run
  try {
    std::vector<FilePrediction> files = scanForPrediction();
    // Scan order matters: predictFile needs the earlier files predicted, since one of them may
    // stop the run or be the same file under another name.
    for (std::size_t i = 0; i < files.size(); ++i) {
      predictFile(files, i);
      // A file without a drawing gets no section of its own, but it stays in files, which
      // atlasHead receives whole.
      if (!files[i].picture) continue;
      // Slot 0 is held for the head, so the size before the push numbers the sections from 1: the
      // first map drawn gets 1, the second 2.
      pieces.push_back(atlasMapSection(files[i], static_cast<int>(pieces.size())));
      files[i].picture.reset();
    }
    // The head comes first in the page but is built last, as it needs the predictions of the whole
    // folder.
    pieces.front() = atlasHead(files, title);
    pieces.push_back(atlasTail());
  } catch (const std::bad_alloc&) {
    platform::enterFolder(home);
    return fail(kCannotDraw, options.mapName, "too large to draw in the memory there is");
  }
  // This must come before the write: a relative outputName would otherwise land inside the map
  // folder.
  if (const platform::SysError error = platform::enterFolder(home)) {
    return fail(kCannotDraw, home, "cannot go back to the starting folder: " + error.text);
  }

  int status = kDrawn;
  if (outputName.empty()) {
    for (const std::string& piece : pieces) platform::writeConsole(piece);
  } else {
    // The views point into pieces, which must stay unchanged until the write is done.
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    if (const platform::SysError failure = platform::replaceFileContents(outputName, views)) {
      // A flush that fails counts as a failed write, so success is not reported for a page that
      // may not have reached the disk.
      status = fail(kCannotDraw, outputName, "cannot be written: " + failure.text);
    } else if (const platform::SysError flush = platform::flushSavedFolders()) {
      status = fail(kCannotDraw, outputName, "cannot be written: " + flush.text);
    }
  }
  if (status == kDrawn && beside) {
    tellWritten("atlas", options.mapName, outputName);
  }
  return status;
}

// Call it when at least one limit is passed. References are looked at first, so a picture over
// both limits is explained by them, and the other text is reached just when the elements are too
// many.
std::string tooLargeForSvg(const MapPicture& picture, const SvgSize& size) {
  const std::string hexes = std::to_string(picture.width) + " by " + std::to_string(picture.height) + " hexes";
  const std::string why =
      size.references > kMostSvgReferences
          ? " make " + std::to_string(size.references) + " SVG references (one a hex, one more for each with " +
                "embankments or outlined), more than SVG viewers follow (" + std::to_string(kMostSvgReferences) +
                ": rsvg-convert stops there, at some 700 by 700 hexes without embankments, 500 by 500 with them)"
          : " make " + std::to_string(size.elements) + " SVG elements, more than SVG viewers load (" +
                std::to_string(kMostSvgElements) + ": rsvg-convert stops there)";
  return hexes + why + "; draw its folder as an atlas instead: bermifier-render FOLDER -o atlas.html";
}

int writeOutput(const std::string& outputName, const std::string& bytes) {
  if (outputName.empty()) {
    platform::writeConsole(bytes);
    return kDrawn;
  }
  if (const platform::SysError error = platform::replaceFileContents(outputName, bytes)) {
    return fail(kCannotDraw, outputName, "cannot be written: " + error.text);
  }
  if (const platform::SysError error = platform::flushSavedFolders()) {
    return fail(kCannotDraw, outputName, "cannot be written: " + error.text);
  }
  return kDrawn;
}

// A name that cannot be identified makes the answer false, which is the usual case for a picture
// that does not exist yet.
bool sameFile(const std::string& a, const std::string& b) {
  platform::FileIdentity first, second;
  return !platform::identityOf(a, first) && !platform::identityOf(b, second) && first == second;
}

int draw(const RenderOptions& options) {
  if (options.mapName.empty()) return fail(kCannotDraw, "\"\"", "cannot be read: an empty name names no file");
  std::string outputName = options.outputName;
  // Markup would flood a terminal: the picture goes beside the map instead.
  const bool beside = outputName.empty() && platform::consoleOutputIsInteractive();
  if (beside) outputName = pictureBesideMap(options.mapName);
  // Compares the files and not the names, so another spelling or a link that leads to the map is
  // caught as well. It runs before anything is read or written.
  if (!outputName.empty() && sameFile(options.mapName, outputName)) {
    return fail(kWrongUsage, outputName, "that is the map itself, which is never written");
  }
  if (!outputName.empty()) {
    if (const int refused = refuseOutput(outputName, foldersOfMap(options.mapName))) return refused;
  }
  std::string bytes;
  if (const platform::SysError error = platform::readWholeFile(options.mapName, bytes)) {
    return fail(kCannotDraw, options.mapName, "cannot be read: " + error.text);
  }
  std::string svg;
  try {
    const LineList map = parseLines(bytes);
    // Swapping with an empty temporary gives the buffer back at once, which clear() need not do,
    // and leaves more memory for the picture. The map is still read below, so parseLines must not
    // keep references into bytes.
    std::string().swap(bytes);
    MapPicture picture = readMapPicture(map, options.computed);
    // This comes before the size is taken, so a large map may fit the limits without its
    // embankments.
    if (options.elevationsOnly) leaveOutEmbankments(picture);
    // Measured before building, so that an oversized picture is refused without its text ever
    // being made.
    const SvgSize size = svgSize(picture);
    if (size.elements > kMostSvgElements || size.references > kMostSvgReferences) {
      return fail(kCannotDraw, options.mapName, tooLargeForSvg(picture, size));
    }
    svg = buildSvg(picture, pictureTitle(picture, mapFileName(options.mapName)),
                   options.hexSize > 0 ? options.hexSize : kNativeHexSize);
  } catch (const RenderError& error) {
    // A RenderError already reads as a full sentence for the user; a FatalError from the core gets
    // its kind in front.
    return fail(kCannotDraw, options.mapName, error.message);
  } catch (const FatalError& error) {
    return fail(kCannotDraw, options.mapName, std::string(kindName(error.kind)) + ": " + error.message);
  } catch (const std::bad_alloc&) {
    return fail(kCannotDraw, options.mapName, "too large to draw in the memory there is");
  }
  const int status = writeOutput(outputName, svg);
  if (status == kDrawn && beside) {
    tellWritten("picture", options.mapName, outputName);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const RenderOptions options = parseRenderArguments(platform::commandLineArguments(argc, argv));
  // Draw is the one action that leaves the switch; the others return from it.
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
  platform::EntryKind kind = platform::EntryKind::Missing;
  // "maps/" and "maps/." name the folder "maps".
  const std::string folder = trimmedFolderName(options.mapName);
  // entryKind gives an error that tests false on success. A name that is missing or cannot be
  // looked up therefore goes on to draw, which reports why it cannot be read. The trimmed name
  // serves this test alone; both paths get the name as given.
  if (!folder.empty() && !platform::entryKind(folder, kind) && kind == platform::EntryKind::Folder) {
    return drawAtlas(options);
  }
  return draw(options);
}
