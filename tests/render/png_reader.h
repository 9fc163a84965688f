#pragma once
// Just enough of PNG to read back what rsvg-convert writes: 8-bit RGB or
// RGBA, not interlaced.

#include <cstdint>
#include <string>
#include <vector>

namespace render_test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row, alpha dropped (the picture is opaque)

  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
};

// False, with the reason in error, for anything else.
bool readPng(const std::string& bytes, Image& image, std::string& error);

}  // namespace render_test
