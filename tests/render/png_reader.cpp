/*
 * Decodes a PNG held in memory into RGB pixels. readPng walks the chunks, taking the size and
 * colour type from IHDR and collecting the IDAT data, inflates that data in one go, undoes each
 * row's filter and copies out the colours. The steps depend on this order, since the size of the
 * inflated data follows from the header. On failure it returns false with the reason in error, and
 * image may be partly filled.
 */
#include "png_reader.h"

#include <zlib.h>

#include <cstdlib>

namespace render_test {

namespace {

// Reads four bytes, highest first: 00 00 01 02 gives 258. The caller makes sure they are there.
// The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is signed.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// Picks the neighbour closest to a + b - c; ties go to a, then b. With 10, 20 and 12 the estimate
// is 18, the distances are 8, 2 and 6, and b is taken.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool readPng(const std::string& bytes, Image& image, std::string& error) {
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return error = "no PNG signature", false;
  std::size_t channels = 0;
  std::string compressed;
  // A chunk is 12 bytes (length, type, checksum) around its data.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = bigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) return error = "chunk past the end", false;
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      image.width = static_cast<int>(bigEndian(bytes, data));
      image.height = static_cast<int>(bigEndian(bytes, data + 4));
      const int depth = bytes[data + 8], colour = bytes[data + 9], interlace = bytes[data + 12];
      channels = colour == 6 ? 4 : colour == 2 ? 3 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) return error = "not 8-bit RGB(A), not interlaced", false;
    } else if (type == "IDAT") {
      // One compressed stream may be split over several IDAT chunks, so they are joined before
      // inflating.
      compressed.append(bytes, data, length);
    }
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  // Each row has one filter byte ahead of its pixels: 2 by 2 RGB pixels take (6 + 1) * 2 = 14
  // bytes.
  std::vector<unsigned char> raw((stride + 1) * static_cast<std::size_t>(image.height));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      rawSize != raw.size()) {
    return error = "image data does not inflate to its size", false;
  }
  // Undo each row's filter in place, against the row above.
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    unsigned char* row = raw.data() + y * (stride + 1);
    const unsigned char* above = y > 0 ? row - (stride + 1) : nullptr;
    const int filter = row[0];
    ++row;
    if (above) ++above;
    for (std::size_t i = 0; i < stride; ++i) {
      // The neighbours are the same channel one pixel to the left, above, and above left, already
      // restored; outside the image they count as 0.
      const int a = i >= channels ? row[i - channels] : 0;
      const int b = above ? above[i] : 0;
      const int c = above && i >= channels ? above[i - channels] : 0;
      const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      // The sum wraps at 256: 200 + 100 is stored as 44.
      row[i] = static_cast<unsigned char>(row[i] + predicted);
    }
  }
  image.pixels.clear();
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    const unsigned char* row = raw.data() + y * (stride + 1) + 1;
    for (std::size_t x = 0; x < static_cast<std::size_t>(image.width); ++x) {
      image.pixels.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
    }
  }
  return true;
}

}  // namespace render_test
