#include "render/atlas_page.h"

#include <array>

#include "maps/embankments.h"
#include "platform/shown_text.h"
#include "render/atlas_script.h"
#include "render/markup_text.h"
#include "render/sha256.h"
#include "render/svg_picture.h"
#include "render/terrain_palette.h"

namespace {

constexpr std::string_view kSideDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kElevationDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";  // 16 on: stale
constexpr std::array<std::string_view, 6> kSideNames{"up", "up-right", "down-right", "down", "down-left", "up-left"};

std::string hashSource(std::string_view text) {
  const auto digest = sha256(text);
  return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}


std::string pageStyle() {
  std::string style(kAtlasStyle);
  for (std::size_t e = 0; e < kElevationColours.size(); ++e) {
    style += ".e" + std::to_string(e) + "{background:" + std::string(kElevationColours[e]) + "}\n";
  }
  style += ".bank{display:inline-block;width:1.6em;height:3px;vertical-align:middle;background:" +
           std::string(kEmbankmentColour) + "}\n";
  style += ".outline{display:inline-block;width:1em;height:1em;vertical-align:middle;border:2px solid " +
           std::string(kStaleColour) + "}\n";
  return style;
}

std::string sideNames(int sides) {
  std::string names;
  for (std::size_t k = 0; k < kSideNames.size(); ++k) {
    if ((sides >> k & 1) == 0) continue;
    if (!names.empty()) names += ", ";
    names += kSideNames[k];
  }
  return names.empty() ? "no embankment" : names;
}

// The section's own byte at the k-th stale hex, said as it is.
std::string sectionCodeText(const MapPicture& picture, std::size_t k) {
  const int code = k < picture.staleCodes.size() ? picture.staleCodes[k] : kNoEmbankment + picture.sides[picture.staleHexes[k]];
  if (code < 0) return "no code (its row ends before this hex)";
  const std::string shown = "\"" + platform::escapedText(std::string(1, static_cast<char>(code))) + "\"";
  if (code < kNoEmbankment || code > kNoEmbankment + 63) return shown + ", which is no code (outside \" \" to \"_\")";
  return shown + " (" + sideNames(code - kNoEmbankment) + ")";
}

std::string backupText(const FilePrediction& file) { return markupText(backupNote(file)); }

std::string summary(const std::vector<FilePrediction>& files) { return markupText(summaryText(files)); }

void appendTable(std::string& out, const std::vector<FilePrediction>& files) {
  out += "<table id=\"prediction\">\n<thead><tr><th>#</th><th>file</th><th>what a run does</th>"
         "<th>with /B</th></tr></thead>\n<tbody>\n";
  bool stopSeen = false;
  int mapNumber = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FilePrediction& file = files[i];
    const bool firstStop = !stopSeen && file.outcome == FileOutcome::Stops;
    stopSeen = stopSeen || firstStop;
    out += "<tr class=\"o-";
    out += outcomeCode(file.outcome);
    if (firstStop) out += " first-stop";
    out += "\" data-outcome=\"";
    out += outcomeCode(file.outcome);
    out += "\" data-kind=\"";
    out += file.isMap ? "map" : "pdt";
    out += "\"><td>";
    appendInteger(out, static_cast<std::int64_t>(i + 1));
    out += "</td><td class=\"name\">";
    if (file.drawn) {
      out += "<a href=\"#map";
      appendInteger(out, ++mapNumber);
      out += "\">";
      appendMarkupText(out, shownName(file.name));
      out += "</a>";
    } else {
      appendMarkupText(out, shownName(file.name));
    }
    out += "</td><td class=\"outcome\">";
    if (firstStop) out += "first stop: ";
    appendMarkupText(out, outcomeText(file));
    out += "</td><td class=\"backup\">";
    out += backupText(file);
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void appendLegend(std::string& out) {
  out += "<div class=\"legend\">elevation";
  for (std::size_t e = 0; e < kElevationColours.size(); ++e) {
    out += " <span class=\"swatch e" + std::to_string(e) + "\">";
    out += "0123456789ABCDEF"[e];
    out += "</span>";
  }
  out += "</div>\n<div class=\"legend\"><span class=\"bank\"></span> embankment: drawn in the lower hex, along its "
         "side that faces the higher one <span class=\"outline\"></span> stale: the map's section differs from the "
         "computed codes there</div>\n";
}

void appendStaleList(std::string& out, const MapPicture& picture) {
  if (picture.staleHexes.empty()) return;
  out += "<details open><summary>stale hexes (";
  appendInteger(out, static_cast<std::int64_t>(picture.staleHexes.size()));
  out += picture.staleHexes.size() > kListedStaleHexes ? ", the first " + std::to_string(kListedStaleHexes) + " listed"
                                                       : std::string();
  out += "): click one to centre the view on it</summary>\n<ol class=\"stale\">\n";
  const auto width = static_cast<std::size_t>(picture.width);
  for (std::size_t k = 0; k < picture.staleHexes.size() && k < kListedStaleHexes; ++k) {
    const std::size_t i = picture.staleHexes[k];
    const std::string column = std::to_string(i % width), row = std::to_string(i / width);
    const int computed = picture.computed[i];
    out += "<li><button type=\"button\" data-column=\"" + column + "\" data-row=\"" + row + "\" data-computed=\"" +
           std::to_string(computed) + "\">column " + column + ", row " + row + ": the section has ";
    appendMarkupText(out, sectionCodeText(picture, k) + ", a run writes \"" +
                              std::string(1, static_cast<char>(kNoEmbankment + computed)) + "\" (" +
                              sideNames(computed) + ")");
    out += "</button></li>\n";
  }
  out += "</ol></details>\n";
}

// Two lines of one character per hex, from alphabets that hold no "<", so
// the block can never end early.
void appendHexData(std::string& out, const MapPicture& picture) {
  const std::size_t n = picture.elevations.size();
  const std::size_t at = out.size();
  out.resize(at + 2 * n + 1);
  char* data = out.data() + at;
  const std::uint8_t* elevations = picture.elevations.data();
  const std::uint8_t* sides = picture.sides.data();
  for (std::size_t i = 0; i < n; ++i) data[i] = kElevationDigits[elevations[i] & 15u];
  for (const std::size_t i : picture.staleHexes) data[i] = kElevationDigits[(elevations[i] & 15u) + 16u];
  data[n] = '\n';
  for (std::size_t i = 0; i < n; ++i) data[n + 1 + i] = kSideDigits[sides[i] & 63u];
}

void appendMap(std::string& out, const FilePrediction& file, int number) {
  const MapPicture& picture = *file.picture;
  out += "<section class=\"map\" id=\"map";
  appendInteger(out, number);
  out += "\" data-width=\"";
  appendInteger(out, picture.width);
  out += "\" data-height=\"";
  appendInteger(out, picture.height);
  out += "\">\n<h2 class=\"name\">";
  appendMarkupText(out, shownName(file.name));
  out += "</h2>\n<p class=\"status\">";
  appendInteger(out, picture.width);
  out += " by ";
  appendInteger(out, picture.height);
  out += " hexes; ";
  appendMarkupText(out, pictureTitle(picture, {}).substr(2));
  out += "</p>\n<div class=\"view\"><canvas tabindex=\"0\"></canvas><div class=\"hover\">&#160;</div></div>\n"
         "<p>Drag to pan; wheel or + and - to zoom; 0 or F to fit; point at a hex for its elevation and code.</p>\n";
  appendStaleList(out, picture);
  out += "<script type=\"text/plain\" class=\"hexes\">";
  appendHexData(out, picture);
  out += "</script>\n</section>\n";
}

}  // namespace

std::string atlasHead(const std::vector<FilePrediction>& files, std::string_view folderName) {
  const std::string style = pageStyle();
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src ";
  out += hashSource(kAtlasScript);
  out += "; style-src ";
  out += hashSource(style);
  out += "; img-src 'none'; base-uri 'none'; form-action 'none'\">\n<title>Folder atlas: ";
  appendMarkupText(out, folderName);
  out += "</title>\n<style>";
  out += style;
  out += "</style>\n</head>\n<body data-elevations=\"";
  for (std::size_t e = 0; e < kElevationColours.size(); ++e) {
    if (e > 0) out += ',';
    out += kElevationColours[e];
  }
  out += "\" data-embankment=\"";
  out += kEmbankmentColour;
  out += "\" data-outline=\"";
  out += kStaleColour;
  out += "\" data-background=\"";
  out += kBackgroundColour;
  out += "\">\n<h1>Folder atlas: <span class=\"name\">";
  appendMarkupText(out, folderName);
  out += "</span></h1>\n<p class=\"summary\">";
  out += summary(files);
  out += "</p>\n";
  appendTable(out, files);
  appendLegend(out);
  return out;
}

std::string atlasMapSection(const FilePrediction& file, int number) {
  std::string out;
  out.reserve(4096 + 2 * file.picture->elevations.size());
  appendMap(out, file, number);
  return out;
}

std::string atlasTail() { return "<script>" + std::string(kAtlasScript) + "</script>\n</body>\n</html>\n"; }

std::string buildAtlas(const std::vector<FilePrediction>& files, std::string_view folderName) {
  std::string out = atlasHead(files, folderName);
  int number = 0;
  for (const FilePrediction& file : files) {
    if (file.picture) out += atlasMapSection(file, ++number);
  }
  return out + atlasTail();
}
