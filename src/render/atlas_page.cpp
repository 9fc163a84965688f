/*
 * Builds one HTML page that tells what a run would do to each file and carries the maps as data
 * for the page's script to draw. The page is the text of atlasHead, then an atlasMapSection for
 * each file with a picture, then atlasTail, in that order; buildAtlas joins them in one string.
 * Overview, table and sections find one another by ids that fragmentId makes from the file's name.
 * The head holds hashes of the style and the script, so both must reach the page byte for byte as
 * they were hashed.
 */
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

// One digit for each of the 64 sets of sides, the set being a six-bit number: up and down-right,
// bits 0 and 2, make 5, written "F".
constexpr std::string_view kSideDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kElevationDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";  // 16 on: stale
// A name's place is its bit in a set of sides, clockwise from bit 0, so the order must not change.
constexpr std::array<std::string_view, 6> kSideNames{"up", "up-right", "down-right", "down", "down-left", "up-left"};

// The form a Content-Security-Policy takes for an inline element: the browser hashes the element's
// content and compares it with this.
std::string hashSource(std::string_view text) {
  const auto digest = sha256(text);
  return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}


// A name as an element id and link fragment: letters, digits and "-._~"
// kept, every other byte as %XX, so that any name makes a valid id that a
// link reaches and a ":" can only be the page's own, before a hex.
std::string fragmentId(std::string_view name) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string id;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      id += c;
    } else {
      // "a b.txt" becomes "a%20b.txt", and a ":" becomes "%3A", so a file's own name cannot
      // produce the "row:" prefix used in the table.
      id += '%';
      id += kHex[byte >> 4];
      id += kHex[byte & 15u];
    }
  }
  return id;
}

// The fragment of a link to that id: a browser takes the "%" escapes out
// of a fragment before it looks for the id, so they are escaped once more.
std::string linkTo(const std::string& id) {
  std::string link = "#";
  // The id "a%20b.txt" is linked as "#a%2520b.txt", which the browser unescapes once to the id.
  for (const char c : id) link += c == '%' ? std::string("%25") : std::string(1, c);
  return link;
}

// A file name as element content that breaks, when it must, after its
// dots, dashes and underscores rather than inside a word.
void appendWrappingName(std::string& out, const std::string& entry) {
  // Markup is escaped before the breaks go in; the other way round the <wbr> tags would be escaped
  // too and show as text.
  const std::string text = markupText(shownName(entry));
  for (const char c : text) {
    out += c;
    if (c == '.' || c == '-' || c == '_') out += "<wbr>";
  }
}

std::string pageStyle() {
  std::string style(kAtlasStyle);
  for (std::size_t e = 0; e < kElevationColours.size(); ++e) {
    // The classes e0, e1 and so on are the ones the legend's swatches use.
    style += ".e" + std::to_string(e) + "{background:" + std::string(kElevationColours[e]) + "}\n";
  }
  style += ".bank{display:inline-block;width:1.6em;height:3px;vertical-align:middle;background:" +
           std::string(kEmbankmentColour) + "}\n";
  style += ".outline{display:inline-block;width:1em;height:1em;vertical-align:middle;border:2px solid " +
           std::string(kStaleColour) + "}\n";
  return style;
}

// For 5 this gives "up, down-right"; for 0, "no embankment".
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
  // Entry k of staleCodes belongs to entry k of staleHexes. Where staleCodes ends sooner, the code
  // is rebuilt from the section's sides at that hex, as kNoEmbankment plus their bits. A negative
  // code stands for a row that is too short.
  const int code = k < picture.staleCodes.size() ? picture.staleCodes[k] : kNoEmbankment + picture.sides[picture.staleHexes[k]];
  if (code < 0) return "no code (its row ends before this hex)";
  const std::string shown = "\"" + platform::escapedText(std::string(1, static_cast<char>(code))) + "\"";
  // Six sides give 64 codes, from kNoEmbankment to 63 above it; a byte outside that range has no
  // sides to name, so it is shown alone.
  if (code < kNoEmbankment || code > kNoEmbankment + 63) return shown + ", which is no code (outside \" \" to \"_\")";
  return shown + " (" + sideNames(code - kNoEmbankment) + ")";
}

std::string backupText(const FilePrediction& file) { return markupText(backupNote(file)); }

std::string summary(const std::vector<FilePrediction>& files) { return markupText(summaryText(files)); }

// Short words for the outcome chips, in the outcomes' order.
constexpr std::array<std::string_view, 10> kChipWords{
    "get a section", "asked, current", "asked, stale", "empty", "submaps", "corrupt",
    "patched", "already patched", "stop the run", "not reached"};

// Writes the name filter and a button for each outcome that occurs, with its count. The block is
// hidden in the markup, as it does nothing without the script.
void appendTools(std::string& out, const std::vector<FilePrediction>& files) {
  std::array<int, kChipWords.size()> counts{};
  // The outcome's number is the index, so kChipWords needs an entry for each FileOutcome, in the
  // enum's order; an outcome added without one would write past the array.
  for (const FilePrediction& file : files) ++counts[static_cast<std::size_t>(file.outcome)];
  out += "<div class=\"tools\" hidden><label>Filter by name <input type=\"search\" id=\"filter\" "
         "autocomplete=\"off\" spellcheck=\"false\"></label>\n<div class=\"chips\" role=\"group\" "
         "aria-label=\"show only the files that\">";
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    out += "<button type=\"button\" class=\"chip\" aria-pressed=\"false\" data-outcome=\"";
    // The same code stands in data-outcome on the table's rows, which ties a button to its rows.
    out += outcomeCode(static_cast<FileOutcome>(k));
    out += "\">";
    out += kChipWords[k];
    out += ": ";
    appendInteger(out, counts[k]);
    out += "</button>";
  }
  out += "</div>\n<p class=\"shown\" role=\"status\"></p></div>\n";
}

// Every drawn map as a small picture that links to it; the pictures are the
// script's, so without it the overview stays hidden.
void appendOverview(std::string& out, const std::vector<FilePrediction>& files) {
  bool any = false;
  for (const FilePrediction& file : files) {
    if (!file.drawn) continue;
    // The list is opened at the first drawn file, so a folder without one gets no empty heading.
    if (!any) out += "<nav id=\"overview\" aria-labelledby=\"overview-title\" hidden><h2 id=\"overview-title\">All maps "
                     "at a glance</h2>\n<ul>\n";
    any = true;
    const std::string id = fragmentId(entryFileName(file.name));
    // data-map holds the id as it is, while the link needs its "%" escaped once more.
    out += "<li><a href=\"" + linkTo(id) + "\" data-map=\"" + id + "\" class=\"o-";
    out += outcomeCode(file.outcome);
    out += "\" title=\"";
    appendMarkupText(out, shownName(file.name));
    out += "\"><canvas width=\"0\" height=\"0\" aria-hidden=\"true\"></canvas><span class=\"label\">";
    appendMarkupText(out, shownName(file.name));
    out += "</span></a></li>\n";
  }
  if (any) out += "</ul>\n</nav>\n";
}

// Writes a row for each file, in the order given, whether or not it has a map.
void appendTable(std::string& out, const std::vector<FilePrediction>& files) {
  out += "<table id=\"prediction\">\n<thead><tr><th scope=\"col\">#</th><th scope=\"col\">file</th>"
         "<th scope=\"col\">what a run does</th><th scope=\"col\">with /B</th></tr></thead>\n<tbody>\n";
  bool stopSeen = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FilePrediction& file = files[i];
    // Only the first file that stops the run is marked; later ones keep their outcome without the
    // "first stop" words.
    const bool firstStop = !stopSeen && file.outcome == FileOutcome::Stops;
    stopSeen = stopSeen || firstStop;
    const std::string id = fragmentId(entryFileName(file.name));
    // A drawn map's name leads to its section; the row keeps its own id
    // for the way back.
    out += "<tr id=\"";
    // The map's section takes the plain id, so the row of a drawn file needs another: two elements
    // with one id would leave the link ambiguous. A file that is not drawn has no section here to
    // clash with.
    if (file.drawn) out += "row:";
    out += id;
    out += "\" class=\"o-";
    out += outcomeCode(file.outcome);
    if (firstStop) out += " first-stop";
    out += "\" data-outcome=\"";
    out += outcomeCode(file.outcome);
    // The enum's own number, so reordering FileOutcome changes what the page carries here.
    out += "\" data-rank=\"";
    appendInteger(out, static_cast<std::int64_t>(file.outcome));
    out += "\" data-kind=\"";
    out += file.isMap ? "map" : "pdt";
    out += "\"><td>";
    appendInteger(out, static_cast<std::int64_t>(i + 1));
    out += "</td><td class=\"name\">";
    // The link goes by `drawn`, while buildAtlas writes a section where there is a picture: the
    // two must agree for the link to lead anywhere.
    if (file.drawn) {
      out += "<a href=\"" + linkTo(id) + "\">";
      appendWrappingName(out, file.name);
      out += "</a>";
    } else {
      appendWrappingName(out, file.name);
    }
    out += "</td><td class=\"outcome\">";
    if (firstStop) out += "first stop: ";
    appendMarkupText(out, outcomeText(file));
    out += "</td><td class=\"backup\">";
    // backupText has escaped its text already; a second escaping would show the entities.
    out += backupText(file);
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void appendLegend(std::string& out) {
  out += "<div class=\"legend\">elevation";
  for (std::size_t e = 0; e < kElevationColours.size(); ++e) {
    out += " <span class=\"swatch e" + std::to_string(e) + "\">";
    // This has a digit for 16 elevations, so kElevationColours must not grow beyond that.
    out += "0123456789ABCDEF"[e];
    out += "</span>";
  }
  out += "</div>\n<div class=\"legend\"><span class=\"bank\"></span> embankment: drawn in the lower hex, along its "
         "side that faces the higher one <span class=\"outline\"></span> stale: the map's section differs from the "
         "computed codes there</div>\n<p class=\"help\" id=\"map-help\">On a map: the wheel scrolls the page; Ctrl "
         "and the wheel, a pinch, or the wheel once the map is clicked or has the focus zoom it. Drag or the arrow "
         "keys to move; + and - to zoom; 0 or F to fit. The hex in the middle of the view is read out.</p>\n";
}

// Lists the hexes where the section and the computed codes differ, up to kListedStaleHexes of
// them, while the heading gives the full number. Each entry is a button that carries its place and
// the computed sides for the script.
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
    // Hexes are numbered row by row from 0: on a map 10 wide, index 23 is column 3, row 2.
    const std::string column = std::to_string(i % width), row = std::to_string(i / width);
    const int computed = picture.computed[i];
    out += "<li><button type=\"button\" data-column=\"" + column + "\" data-row=\"" + row + "\" data-computed=\"" +
           std::to_string(computed) + "\">column " + column + ", row " + row + ": the section has ";
    // The codes themselves can be markup: sides 6 are written "&" and sides 28 "<". So the whole
    // sentence is escaped after it is put together.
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
  // Room for both lines and the newline between them: 3 hexes take 7 bytes. The pointer is taken
  // after this, since resizing may move the buffer.
  out.resize(at + 2 * n + 1);
  char* data = out.data() + at;
  const std::uint8_t* elevations = picture.elevations.data();
  const std::uint8_t* sides = picture.sides.data();
  for (std::size_t i = 0; i < n; ++i) data[i] = kElevationDigits[elevations[i] & 15u];
  // Must follow the loop above, which would overwrite these digits. A stale hex is shifted by 16:
  // elevation 3 is "3", a stale one is digit 19, "J". Its index must be below n.
  for (const std::size_t i : picture.staleHexes) data[i] = kElevationDigits[(elevations[i] & 15u) + 16u];
  data[n] = '\n';
  // The second line starts after the newline, at n + 1, and needs `sides` to be at least as long
  // as `elevations`.
  for (std::size_t i = 0; i < n; ++i) data[n + 1 + i] = kSideDigits[sides[i] & 63u];
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Writes one map's section: heading, status, an empty canvas, the stale list and the hex data.
// file.picture must be set, as it is read without a check.
void appendMap(std::string& out, const FilePrediction& file, int number) {
  const MapPicture& picture = *file.picture;
  const std::string id = fragmentId(entryFileName(file.name));
  const std::string size = std::to_string(picture.width) + " by " + std::to_string(picture.height) + " hexes";
  const std::string alternative =
      shownName(file.name) + ": a map of " + size + "; a run: " + outcomeText(file) + "; " +
      (picture.staleHexes.empty() ? std::string("no stale hexes") : plural(picture.staleHexes.size(), "stale hex", "stale hexes"));
  out += "<section class=\"map o-";
  out += outcomeCode(file.outcome);
  // The id goes in without escaping because fragmentId leaves nothing in it that could end the
  // attribute.
  out += "\" id=\"" + id + "\" aria-label=\"";
  appendMarkupText(out, shownName(file.name));
  out += "\" data-number=\"";
  appendInteger(out, number);
  out += "\" data-width=\"";
  appendInteger(out, picture.width);
  out += "\" data-height=\"";
  appendInteger(out, picture.height);
  out += "\">\n<h2 class=\"name\">";
  appendWrappingName(out, file.name);
  out += "</h2>\n<p class=\"status\">" + size + "; ";
  // The title is made for an empty name and loses its first two characters; substr would throw on
  // a title shorter than that.
  appendMarkupText(out, pictureTitle(picture, {}).substr(2));
  out += "</p>\n<p class=\"outcome\">A run: ";
  appendMarkupText(out, outcomeText(file));
  out += "</p>\n<div class=\"view\"><canvas width=\"0\" height=\"0\" tabindex=\"0\" role=\"img\" "
         "aria-roledescription=\"map\" aria-label=\"";
  appendMarkupText(out, alternative);
  out += "\" aria-describedby=\"map-help\"></canvas><div class=\"hover\" aria-hidden=\"true\">&#160;</div>"
         "<p class=\"readout\" role=\"status\" aria-live=\"polite\"></p></div>\n";
  appendStaleList(out, picture);
  // Leads to the row's id as appendTable writes it for a drawn file.
  out += "<p class=\"back\"><a href=\"" + linkTo("row:" + id) + "\">back to the table</a></p>\n";
  // A browser does not run a script element of this type, so it serves as a block of data that
  // stays out of sight.
  out += "<script type=\"text/plain\" class=\"hexes\">";
  appendHexData(out, picture);
  out += "</script>\n</section>\n";
}

}  // namespace

std::string atlasHead(const std::vector<FilePrediction>& files, std::string_view folderName) {
  // Built once, so that the hash in the policy and the style element below come from the same
  // string.
  const std::string style = pageStyle();
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src ";
  out += hashSource(kAtlasScript);
  out += "; style-src ";
  out += hashSource(style);
  out += "; img-src 'none'; base-uri 'none'; form-action 'none'\">\n<title>Folder atlas: ";
  appendMarkupText(out, folderName);
  out += "</title>\n";
  // The browser holds back drawing until the page's end is parsed: a frame
  // drawn while the table comes in lays out every row parsed so far, again
  // at each frame, which took most of the time to ready on a large folder.
  out += "<link rel=\"expect\" href=\"#atlas-end\" blocking=\"render\">\n<style>";
  // Nothing may be put between the tags and the style, not even a line break: the hash would no
  // longer match and the browser would refuse the style.
  out += style;
  out += "</style>\n</head>\n<body data-elevations=\"";
  // The colours are repeated as attributes of the body, from the same constants as the style, so
  // that the script has them for its canvases.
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
  out += "</span></h1>\n<noscript><p class=\"noscript\">The maps are drawn by this page's script, and the filter, "
         "the sorting and the overview need it too: with JavaScript off, the summary and the table below still tell "
         "what a run does to every file.</p></noscript>\n<p class=\"summary\">";
  out += summary(files);
  out += "</p>\n";
  appendTools(out, files);
  appendOverview(out, files);
  appendTable(out, files);
  appendLegend(out);
  return out;
}

std::string atlasMapSection(const FilePrediction& file, int number) {
  std::string out;
  // Two characters a hex and some room for the markup: a map of 100 by 100 hexes reserves 24096
  // bytes, so the data does not make the string grow again and again.
  out.reserve(4096 + 2 * file.picture->elevations.size());
  appendMap(out, file, number);
  return out;
}

// The script stands after the sections, so they are parsed when it runs. The span comes last
// because the head's link holds drawing back until that id is parsed, by which time the inline
// script has run. The script's text must stay exactly what atlasHead hashed.
std::string atlasTail() {
  return "<script>" + std::string(kAtlasScript) + "</script>\n<span id=\"atlas-end\" hidden></span>\n</body>\n</html>\n";
}

// Joins the whole page in memory.
std::string buildAtlas(const std::vector<FilePrediction>& files, std::string_view folderName) {
  std::string out = atlasHead(files, folderName);
  int number = 0;
  for (const FilePrediction& file : files) {
    // Maps are numbered from 1 among the files with a picture, apart from the table's "#": if just
    // the third file has one, it is map 1 in row 3.
    if (file.picture) out += atlasMapSection(file, ++number);
  }
  return out + atlasTail();
}
