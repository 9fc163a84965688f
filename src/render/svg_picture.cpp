/*
 * Builds the SVG text of a map picture by appending to one string. buildSvg takes its measures
 * from pictureLayout, then writes the shared shapes, hexes, embankments, outlines, legend and list
 * of differing hexes. Later elements paint over earlier ones, so the strokes must follow the
 * fills. Shapes are defined once, under the ids "h", "o" and "b" with a number, and the placing
 * functions refer to those ids. pictureLayout and svgSize work out size and counts without
 * building the text, so a change to what is written must be carried over to them.
 */
#include "render/svg_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/utf8.h"
#include "render/markup_text.h"
#include "render/terrain_palette.h"

namespace {

constexpr double kMargin = 10;
constexpr double kTitleBand = 36;
constexpr double kTitleCharacterWidth = 8;  // of the 14-pixel title
constexpr double kLegendGap = 14;
// Legend text no smaller than a page's small print when the picture is shown
// at its own size, and room for its longest line.
constexpr int kLegendFontSize = 12;
constexpr double kLegendHeight = 54;
constexpr double kLegendWidth = 560;
constexpr double kSwatchStep = 24;
constexpr double kSwatchLeft = 80;
constexpr double kListLineHeight = 15;
constexpr std::size_t kStaleHexesPerLine = 10;
constexpr double kStaleInset = 0.95;  // the outline lies just inside the hex, clear of the strokes

// At most two decimals and no trailing zeros: the defs need no more.
void appendNumber(std::string& out, double value) {
  // Rounding comes before the sign is tested, so -0.004 gives "0" and not "-0". 17.32 becomes 1732
  // and is written as "17", ".", "3", "2"; 1.5 becomes 150 and its last zero is dropped.
  const auto hundredths = static_cast<std::int64_t>(std::llround(value * 100));
  if (hundredths < 0) out += '-';
  const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  appendInteger(out, magnitude / 100);
  const std::int64_t fraction = magnitude % 100;
  if (fraction == 0) return;
  out += '.';
  out += static_cast<char>('0' + fraction / 10);
  if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
}

void appendPoint(std::string& out, Point point) {
  appendNumber(out, point.x);
  out += ' ';
  appendNumber(out, point.y);
}

std::string hexes(std::int64_t n) { return std::to_string(n) + (n == 1 ? " hex" : " hexes"); }

// Each side's stroke lies wholly inside the hex, half its width in from the
// side, so that it marks the lower hex and no neighbour covers it.
void appendSideStroke(std::string& out, std::size_t side) {
  const Point a = kHexCorners[side];
  // The remainder closes the ring: the last side runs from the last corner back to corner 0.
  const Point b = kHexCorners[(side + 1) % kHexCorners.size()];
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  // The side's direction turned by a quarter and cut to half the stroke width. With y growing
  // downwards it points inward only if the corners run clockwise on screen: a top side going
  // right, (1, 0), gives (0, 1), which is down into the hex.
  const Point inward{-(b.y - a.y) / length * kEmbankmentWidth / 2, (b.x - a.x) / length * kEmbankmentWidth / 2};
  out += 'M';
  appendPoint(out, {a.x + inward.x, a.y + inward.y});
  out += 'L';
  appendPoint(out, {b.x + inward.x, b.y + inward.y});
}

// The hex, and one path for each combination of sides the map uses: a hex is
// one reference whatever it holds. Renderers cap the references a picture
// may make (librsvg at half a million), and nesting would multiply them.
void appendDefs(std::string& out, const std::vector<std::uint8_t>& sides) {
  // The shapes carry no fill or stroke of their own; they inherit both from the group in which
  // each <use> stands.
  out += "<defs>\n<path id=\"h\" d=\"M";
  for (std::size_t k = 0; k < kHexCorners.size(); ++k) {
    if (k > 0) out += 'L';
    appendPoint(out, kHexCorners[k]);
  }
  out += "Z\"/>\n<path id=\"o\" d=\"M";
  for (std::size_t k = 0; k < kHexCorners.size(); ++k) {
    if (k > 0) out += 'L';
    appendPoint(out, {kHexCorners[k].x * kStaleInset, kHexCorners[k].y * kStaleInset});
  }
  out += "Z\"/>\n";
  std::array<bool, 64> used{};
  // The mask keeps the index within the 64 entries.
  for (const std::uint8_t bits : sides) used[bits & 63u] = true;
  // Starts at 1, since a hex without sides gets no reference.
  for (std::size_t bits = 1; bits < used.size(); ++bits) {
    if (!used[bits]) continue;
    out += "<path id=\"b";
    appendInteger(out, static_cast<std::int64_t>(bits));
    out += "\" d=\"";
    for (std::size_t k = 0; k < kHexCorners.size(); ++k) {
      // Bit k stands for the side from corner k to the next one, so 5 (binary 101) draws sides 0
      // and 2 as two separate strokes in one path.
      if ((bits >> k & 1) != 0) appendSideStroke(out, k);
    }
    out += "\"/>\n";
  }
  out += "</defs>\n";
}

// Placements go in one group per row and column parity, so that each needs
// only its x.
void openRowGroup(std::string& out, std::int32_t parity, std::int32_t row) {
  out += "<g transform=\"translate(";
  appendPoint(out, hexCentre(parity, row));
  out += ")\">";
}

void appendPlacement(std::string& out, std::string_view id, std::int32_t parity, std::int32_t column) {
  out += "<use href=\"#";
  out += id;
  out += "\" x=\"";
  // Counted from the group's first column, whose centre openRowGroup has already applied: column 5
  // in the odd group lies 5 - 1 = 4 column steps to the right.
  appendInteger(out, std::int64_t{kColumnStep} * (column - parity));
  out += "\"/>";
}

// Within a row group, the hexes of one elevation share a fill group.
void appendHexes(std::string& out, const MapPicture& picture) {
  // Kept outside the loops so that the lists' memory can be reused after clear().
  std::array<std::vector<std::int32_t>, 16> columnsOf;
  for (std::int32_t r = 0; r < picture.height; ++r) {
    // Parity 0 takes columns 0, 2, 4 and so on, parity 1 takes 1, 3, 5; a map one column wide gets
    // no odd group.
    for (std::int32_t parity = 0; parity < 2 && parity < picture.width; ++parity) {
      for (auto& columns : columnsOf) columns.clear();
      for (std::int32_t c = parity; c < picture.width; c += 2) {
        columnsOf[picture.elevations[picture.indexOf(c, r)] & 15u].push_back(c);
      }
      openRowGroup(out, parity, r);
      for (std::size_t e = 0; e < columnsOf.size(); ++e) {
        if (columnsOf[e].empty()) continue;
        out += "<g fill=\"";
        out += kElevationColours[e];
        out += "\">";
        for (const std::int32_t c : columnsOf[e]) appendPlacement(out, "h", parity, c);
        out += "</g>";
      }
      out += "</g>\n";
    }
  }
}

void appendEmbankments(std::string& out, const MapPicture& picture) {
  std::string id;
  for (std::int32_t r = 0; r < picture.height; ++r) {
    for (std::int32_t parity = 0; parity < 2 && parity < picture.width; ++parity) {
      bool open = false;
      for (std::int32_t c = parity; c < picture.width; c += 2) {
        const std::uint8_t bits = picture.sides[picture.indexOf(c, r)];
        if (bits == 0) continue;
        // Opened at the first hex with sides, so a row without embankments writes no empty group.
        // svgSize counts these groups the same way, through embanked.
        if (!open) openRowGroup(out, parity, r);
        open = true;
        // The number is the value of the side bits, which must be 0 to 63 to match an id from
        // appendDefs.
        id = "b" + std::to_string(bits);
        appendPlacement(out, id, parity, c);
      }
      if (open) out += "</g>\n";
    }
  }
}

void appendStaleOutlines(std::string& out, const MapPicture& picture) {
  if (picture.staleHexes.empty()) return;
  out += "<g fill=\"none\" stroke=\"";
  out += kStaleColour;
  out += "\" stroke-width=\"1.2\">\n";
  const auto width = static_cast<std::size_t>(picture.width);
  for (const std::size_t i : picture.staleHexes) {
    // Undoes indexOf: with a width of 30, index 65 is column 5, row 2.
    const auto column = static_cast<std::int32_t>(i % width), row = static_cast<std::int32_t>(i / width);
    const Point centre = hexCentre(column, row);
    // Placed by full coordinates, not in row groups, so the list may hold hexes in any order.
    out += "<use href=\"#o\" x=\"";
    appendNumber(out, centre.x);
    out += "\" y=\"";
    appendNumber(out, centre.y);
    out += "\"/>\n";
  }
  out += "</g>\n";
}

void appendStaleList(std::string& out, const MapPicture& picture, double top) {
  const std::vector<std::string> lines = staleListLines(picture);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    out += "<text x=\"";
    appendNumber(out, kMargin);
    out += "\" y=\"";
    // SVG places text by its baseline, so the first line sits one line height below top.
    appendNumber(out, top + kListLineHeight * static_cast<double>(k + 1));
    out += "\" font-family=\"sans-serif\" font-size=\"";
    appendInteger(out, kLegendFontSize);
    out += "\">";
    appendMarkupText(out, lines[k]);
    out += "</text>\n";
  }
}

void appendLegend(std::string& out, double top) {
  out += "<g font-family=\"sans-serif\" font-size=\"";
  appendInteger(out, kLegendFontSize);
  out += "\" text-anchor=\"middle\">\n<text x=\"";
  appendNumber(out, kMargin);
  out += "\" y=\"";
  appendNumber(out, top + kLegendFontSize);
  out += "\" text-anchor=\"start\">elevation</text>\n";
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (std::size_t e = 0; e < kElevationColours.size(); ++e) {
    // The last swatch starts at 80 + 24 * 15 = 440 and ends at 460, within kLegendWidth.
    const double left = kSwatchLeft + kSwatchStep * static_cast<double>(e);
    out += "<rect x=\"";
    appendNumber(out, left);
    out += "\" y=\"";
    appendNumber(out, top);
    out += "\" width=\"20\" height=\"14\" stroke=\"#000\" stroke-opacity=\".3\" fill=\"";
    out += kElevationColours[e];
    out += "\"/><text x=\"";
    // Half the swatch's width of 20, as the group centres its text on x.
    appendNumber(out, left + 10);
    out += "\" y=\"";
    appendNumber(out, top + 16 + kLegendFontSize);
    out += "\">";
    out += kDigits[e];
    out += "</text>\n";
  }
  // The sample's text has its baseline at top + 46, which leaves 8 of kLegendHeight below it.
  // Moving it down means raising that constant.
  const double sampleTop = top + 34 + kLegendFontSize;
  out += "<path d=\"M";
  appendPoint(out, {kMargin, sampleTop - 4});
  out += "h20\" stroke=\"";
  out += kEmbankmentColour;
  out += "\" stroke-width=\"";
  appendNumber(out, kEmbankmentWidth);
  out += "\"/><text x=\"";
  appendNumber(out, kMargin + 26);
  out += "\" y=\"";
  appendNumber(out, sampleTop);
  out += "\" text-anchor=\"start\">embankment: drawn in the lower hex, along its side that faces the higher one</text>\n</g>\n";
}

}  // namespace

// Only the grid is multiplied by gridScale. The result depends on the title's length, so the
// caller must pass the same title that will be drawn.
PictureLayout pictureLayout(const MapPicture& picture, std::string_view title, double gridScale) {
  const Point unscaled = gridSize(picture.width, picture.height);
  const Point grid{unscaled.x * gridScale, unscaled.y * gridScale};
  // Characters, not bytes; a generous average width, so the title never
  // runs off the edge.
  const auto characters = static_cast<double>(
      std::count_if(title.begin(), title.end(),
                    [](char c) { return !platform::isUtf8Continuation(static_cast<unsigned char>(c)); }));
  PictureLayout layout;
  layout.gridOrigin = {kMargin, kTitleBand};
  layout.gridScale = gridScale;
  // The widest of the three decides: a title of 80 characters needs 80 * 8 + 20 = 660, more than
  // the legend's 560. The height grows by one line height for each line that staleListLines
  // returns.
  layout.size = {std::max({grid.x + 2 * kMargin, kLegendWidth, characters * kTitleCharacterWidth + 2 * kMargin}),
                 kTitleBand + grid.y + kLegendGap + kLegendHeight +
                     kListLineHeight * static_cast<double>(staleListLines(picture).size())};
  return layout;
}

// Gives no lines at all when nothing differs. Otherwise the heading is a line of its own, followed
// by up to ten hexes a line: 25 hexes give 4 lines, the heading and then 10, 10 and 5.
std::vector<std::string> staleListLines(const MapPicture& picture) {
  std::vector<std::string> lines;
  if (picture.staleHexes.empty() || picture.width <= 0) return lines;
  const auto width = static_cast<std::size_t>(picture.width);
  const std::size_t listed = std::min(picture.staleHexes.size(), kListedStaleInSvg);
  std::string line = "outlined, where the section differs (column, row):";
  for (std::size_t k = 0; k < listed; ++k) {
    // Pushes the line finished so far, which at k = 0 is the heading, and starts the next without
    // a leading space.
    if (k % kStaleHexesPerLine == 0) {
      lines.push_back(line);
      line.clear();
    } else {
      line += ' ';
    }
    const std::size_t i = picture.staleHexes[k];
    line += "(" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
  }
  // With 250 differing hexes, 200 are listed and the last line ends in " and 50 hexes more".
  if (picture.staleHexes.size() > listed) line += " and " + hexes(static_cast<std::int64_t>(picture.staleHexes.size() - listed)) + " more";
  lines.push_back(line);
  return lines;
}

// Follows the writing functions loop by loop without building the text, so that a picture's counts
// can be held against the limits beforehand. Any element added to the writer has to be added here.
SvgSize svgSize(const MapPicture& picture) {
  constexpr std::int64_t kFixed = 9;    // title, defs, hex, outline, background, title text, grid, hexes, strokes
  constexpr std::int64_t kLegend = 36;  // its group, the heading, 16 swatches and digits, the sample and its text
  SvgSize size;
  std::array<bool, 64> combination{};
  for (const std::uint8_t bits : picture.sides) combination[bits & 63u] = true;
  // One path for each combination in use; entry 0 is skipped because appendDefs writes none for
  // it.
  size.elements = kFixed + kLegend + std::count(combination.begin() + 1, combination.end(), true);
  for (std::int32_t r = 0; r < picture.height; ++r) {
    for (std::int32_t parity = 0; parity < 2 && parity < picture.width; ++parity) {
      std::array<bool, 16> fill{};
      bool embanked = false;
      for (std::int32_t c = parity; c < picture.width; c += 2) {
        const std::size_t i = picture.indexOf(c, r);
        fill[picture.elevations[i] & 15u] = true;
        embanked = embanked || picture.sides[i] != 0;
        // One reference for the hex itself and a second when it has sides; the comparison adds 0
        // or 1.
        size.references += 1 + (picture.sides[i] != 0);
      }
      // The row group of the hexes, one fill group for each elevation found in it, and the
      // embankment group if one is opened.
      size.elements += 1 + std::count(fill.begin(), fill.end(), true) + (embanked ? 1 : 0);
    }
  }
  const auto stale = static_cast<std::int64_t>(picture.staleHexes.size());
  size.references += stale;
  // Each reference is itself a <use> element, so the references are added after the stale ones are
  // included.
  size.elements += size.references + (stale > 0 ? 1 : 0) + static_cast<std::int64_t>(staleListLines(picture).size());
  return size;
}

std::string pictureTitle(const MapPicture& picture, std::string_view mapName) {
  std::string title(mapName);
  // Tested first, since with no embankments drawn the differences play no part in the title.
  if (picture.source == EmbankmentSource::None) {
    return title + (picture.hasSection ? ": elevations only; the map's embankment section not drawn"
                                       : ": elevations only; no embankment section");
  }
  if (!picture.hasSection) return title + ": no embankment section; drawn as computed from the elevations";
  const auto differing = static_cast<std::int64_t>(picture.staleHexes.size());
  if (picture.source == EmbankmentSource::Section) {
    if (differing == 0) return title + ": embankments from the map's section, as computed";
    return title + ": embankments from the map's section, which differs from the computed ones in " +
           hexes(differing);
  }
  if (differing == 0) return title + ": embankments computed from the elevations, as in the map's section";
  return title + ": embankments computed from the elevations; the map's section differs in " + hexes(differing);
}

// hexSize must be above 0, as 0 would scale the grid to nothing. The title appears twice, as the
// <title> element and as visible text, and is escaped both times.
std::string buildSvg(const MapPicture& picture, std::string_view title, int hexSize) {
  const PictureLayout layout = pictureLayout(picture, title, static_cast<double>(hexSize) / kNativeHexSize);
  std::string out;
  // About 27 bytes a hex and as much again for one with embankments.
  out.reserve(2048 + picture.elevations.size() * 40);

  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(out, layout.size.x);
  out += "\" height=\"";
  appendNumber(out, layout.size.y);
  out += "\" viewBox=\"0 0 ";
  appendPoint(out, layout.size);
  out += "\">\n<title>";
  appendMarkupText(out, title);
  out += "</title>\n";
  appendDefs(out, picture.sides);
  out += "<rect width=\"100%\" height=\"100%\" fill=\"";
  out += kBackgroundColour;
  out += "\"/>\n<text x=\"";
  appendNumber(out, kMargin);
  out += "\" y=\"22\" font-family=\"sans-serif\" font-size=\"14\">";
  appendMarkupText(out, title);
  out += "</text>\n<g transform=\"translate(";
  appendPoint(out, layout.gridOrigin);
  // Left out at the native size. A whole hexSize divided by 20 is a multiple of 0.05, so two
  // decimals hold it exactly: 33 gives 1.65.
  if (layout.gridScale != 1) {
    out += ") scale(";
    appendNumber(out, layout.gridScale);
  }
  out += ")\">\n<g stroke=\"#000\" stroke-opacity=\".3\" stroke-width=\".6\">\n";
  appendHexes(out, picture);
  // Without fill="none" the paths would take SVG's default black fill.
  out += "</g>\n<g fill=\"none\" stroke=\"";
  out += kEmbankmentColour;
  out += "\" stroke-width=\"";
  appendNumber(out, kEmbankmentWidth);
  out += "\">\n";
  appendEmbankments(out, picture);
  out += "</g>\n";
  appendStaleOutlines(out, picture);
  out += "</g>\n";
  // Repeats the sum in pictureLayout; the two must agree or the legend leaves its place in the
  // picture.
  const double legendTop =
      layout.gridOrigin.y + gridSize(picture.width, picture.height).y * layout.gridScale + kLegendGap;
  appendLegend(out, legendTop);
  // The list starts 8 higher than the legend's end, so its last baseline lies 8 above the
  // picture's lower edge and descenders are not cut off.
  appendStaleList(out, picture, legendTop + kLegendHeight - 8);
  out += "</svg>\n";
  return out;
}
