// The picture as a renderer shows it: rsvg-convert draws it, and the pixels
// at hex centres and along each side are read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/hex_geometry.h"
#include "render/map_picture.h"
#include "render/svg_picture.h"
#include "render/terrain_palette.h"
#include "run_program.h"
#include "test_maps.h"

#ifdef BERMIFIER_HAVE_ZLIB
#include "png_reader.h"
#endif

namespace {

using namespace render_test;

#ifdef BERMIFIER_HAVE_ZLIB
Rgb colourOf(std::string_view hex) {
  return {std::stoi(std::string(hex.substr(1, 2)), nullptr, 16), std::stoi(std::string(hex.substr(3, 2)), nullptr, 16),
          std::stoi(std::string(hex.substr(5, 2)), nullptr, 16)};
}

::testing::AssertionResult near(Rgb seen, Rgb expected) {
  if (std::abs(seen.r - expected.r) <= 3 && std::abs(seen.g - expected.g) <= 3 && std::abs(seen.b - expected.b) <= 3) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "saw " << seen.r << "," << seen.g << "," << seen.b << ", expected "
                                       << expected.r << "," << expected.g << "," << expected.b;
}
#endif

TEST(PngPicture, FillAtEachCentreAndAStrokeAlongEachMarkedSide) {
#ifndef BERMIFIER_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib: no PNG reader";
#else
  if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";

  // Nine elevations and a section whose codes mark one to six sides, none
  // in one hex, so that every side is seen both marked and bare.
  const std::vector<std::string> elevations = {"0F2", "3C5", "6E8"};
  const std::vector<std::string> section = {"!\"$", "(0@", " _+"};
  const MapPicture picture = readMapPicture(parseLines(mainMap(elevations, section)), false);
  const std::filesystem::path folder = scratchFolder();
  writeFile(folder / "map.svg", buildSvg(picture, "test"));
  const PictureLayout layout = pictureLayout(picture, "test");

  constexpr int kZoom = 2;
  const ProgramRun convert = runProgram(
      "rsvg-convert", {"-z", std::to_string(kZoom), "-o", (folder / "map.png").string(), (folder / "map.svg").string()});
  ASSERT_EQ(convert.status, 0) << convert.err;
  Image image;
  std::string error;
  ASSERT_TRUE(readPng(readFile(folder / "map.png"), image, error)) << error;
  ASSERT_EQ(image.width, static_cast<int>(layout.size.x) * kZoom);

  const auto pixel = [&](Point at) {
    return image.at(static_cast<int>((layout.gridOrigin.x + at.x) * kZoom),
                    static_cast<int>((layout.gridOrigin.y + at.y) * kZoom));
  };
  for (std::int32_t r = 0; r < 3; ++r) {
    for (std::int32_t c = 0; c < 3; ++c) {
      SCOPED_TRACE("hex " + std::to_string(c) + ", " + std::to_string(r));
      const Point centre = hexCentre(c, r);
      const int elevation = std::stoi(std::string(1, elevations[r][c]), nullptr, 16);
      const Rgb fill = colourOf(kElevationColours[elevation]);
      EXPECT_TRUE(near(pixel(centre), fill));
      const int bits = section[r][c] - ' ';
      for (int k = 0; k < 6; ++k) {
        // Four fifths of the way from the centre to the middle of side k:
        // inside this hex, within the stroke's width of the side.
        const Point a = kHexCorners[k], b = kHexCorners[(k + 1) % 6];
        const Point point{centre.x + 0.4 * (a.x + b.x), centre.y + 0.4 * (a.y + b.y)};
        const bool marked = (bits >> k & 1) != 0;
        EXPECT_TRUE(near(pixel(point), marked ? colourOf(kEmbankmentColour) : fill)) << "side " << k;
      }
    }
  }
#endif
}

// The limits svgSize is judged by are where rsvg-convert stops: a picture
// right at them is drawn, one reference more is refused.
TEST(PngPicture, RsvgConvertDrawsUpToTheLimitsAndNoFurther) {
  if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  const std::filesystem::path folder = scratchFolder();
  std::vector<std::string> rows(500, std::string(1000, '0'));
  const MapPicture flat = readMapPicture(parseLines(mainMap(rows)), false);
  rows[0][0] = '1';  // its lower neighbours get a stroke each
  const MapPicture bump = readMapPicture(parseLines(mainMap(rows)), false);
  EXPECT_EQ(svgSize(flat).references, kMostSvgReferences);
  EXPECT_GT(svgSize(bump).references, kMostSvgReferences);
  for (const MapPicture* picture : {&flat, &bump}) {
    writeFile(folder / "map.svg", buildSvg(*picture, "test", 2));
    const ProgramRun convert =
        runProgram("rsvg-convert", {"-o", (folder / "map.png").string(), (folder / "map.svg").string()});
    EXPECT_EQ(convert.status == 0, svgSize(*picture).references <= kMostSvgReferences) << convert.err;
  }
}

}  // namespace
