// Writes a synthetic scenario folder for the benchmark:
//
//   generate_scenario FOLDER COUNT WIDTH HEIGHT SEED [PDT_COUNT]
//
// COUNT main maps named map_NNNNN.map, each WIDTH x HEIGHT hexes, and
// PDT_COUNT parameter files (default 0). The same arguments always give the
// same bytes: terrain comes from integer value noise keyed by the seed, so no
// floating point or library random engine can make two platforms differ.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t hash4(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  return mix(mix(mix(mix(a) ^ b) ^ c) ^ d);
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return mix(state_++); }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// Value noise: random heights on a square lattice, blended bilinearly in
// integers. Two octaves give hills with some roughness, so that neighbours
// usually share an elevation and embankments form lines, as on real maps.
class Terrain {
 public:
  Terrain(std::uint64_t seed, std::uint64_t mapIndex) : seed_(seed), map_(mapIndex) {}

  int elevation(std::int64_t column, std::int64_t row) const {
    const int coarse = octave(column, row, 32, 1);
    const int fine = octave(column, row, 8, 2);
    // Blending pulls heights towards the middle; stretching brings back
    // valleys and peaks before 0..255 is cut down to 0..15.
    const int stretched = ((coarse * 3 + fine) / 4 - 128) * 2 + 128;
    return std::clamp(stretched, 0, 255) / 16;
  }

 private:
  int lattice(std::int64_t i, std::int64_t j, std::uint64_t layer) const {
    return static_cast<int>(hash4(seed_, map_ * 4 + layer, static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)) & 0xFF);
  }

  int octave(std::int64_t x, std::int64_t y, std::int64_t period, std::uint64_t layer) const {
    const std::int64_t i = x / period, j = y / period;
    const std::int64_t fx = x % period, fy = y % period;
    const std::int64_t top = lattice(i, j, layer) * (period - fx) + lattice(i + 1, j, layer) * fx;
    const std::int64_t bottom = lattice(i, j + 1, layer) * (period - fx) + lattice(i + 1, j + 1, layer) * fx;
    return static_cast<int>((top * (period - fy) + bottom * fy) / (period * period));
  }

  std::uint64_t seed_;
  std::uint64_t map_;
};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// Letters for the other map data; "m" and "x" are left out so that no line of
// a one-column map reads as a section marker.
constexpr std::string_view kTerrainLetters = "abcdefghijklnopqrstuvwyz";

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "generate_scenario: cannot write " << path.string() << ": " << std::strerror(errno) << '\n';
    return false;
  }
  return true;
}

std::string makeMap(std::int64_t width, std::int64_t height, std::uint64_t seed, std::uint64_t index) {
  Random random(hash4(seed, index, 0x6d6170, 0));
  const Terrain terrain(seed, index);
  std::string text;
  text.reserve(static_cast<std::size_t>((2 * height + 6) * (width + 2) + 64));

  text += "1";
  text += kLineEnd;
  text += std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(random.below(1000000));
  text += kLineEnd;

  // Other map data: H+2 lines, one letter per hex, in patches like land use.
  for (std::int64_t row = 0; row < height + 2; ++row) {
    for (std::int64_t column = 0; column < width; ++column) {
      const std::uint64_t patch = hash4(seed, index, static_cast<std::uint64_t>(column / 6), static_cast<std::uint64_t>(row / 4));
      text += kTerrainLetters[patch % kTerrainLetters.size()];
    }
    text += kLineEnd;
  }

  for (std::int64_t row = 0; row < height; ++row) {
    for (std::int64_t column = 0; column < width; ++column) text += kHexDigits[static_cast<std::size_t>(terrain.elevation(column, row))];
    text += kLineEnd;
  }

  text += "x";
  text += kLineEnd;
  text += "end of map ";
  text += std::to_string(index);
  text += kLineEnd;
  return text;
}

// Seventeen lines or more; lines 7, 8, 9 and 16 carry at least 13 words.
std::string makeParameterFile(std::uint64_t seed, std::uint64_t index) {
  Random random(hash4(seed, index, 0x706474, 0));
  std::string text;
  for (int line = 0; line < 20; ++line) {
    const int words = (line == 7 || line == 8 || line == 9 || line == 16) ? 16 : 4;
    for (int word = 0; word < words; ++word) {
      if (word > 0) text += ' ';
      text += std::to_string(random.below(1000));
    }
    text += kLineEnd;
  }
  return text;
}

bool parseNumber(const char* text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t count = 0, width = 0, height = 0, seed = 0, pdtCount = 0;
  if ((argc != 6 && argc != 7) || !parseNumber(argv[2], 0, 1000000, count) ||
      !parseNumber(argv[3], 1, 100000, width) || !parseNumber(argv[4], 0, 100000, height) ||
      !parseNumber(argv[5], 0, INT64_MAX, seed) || (argc == 7 && !parseNumber(argv[6], 0, 100000, pdtCount))) {
    std::cerr << "usage: generate_scenario FOLDER COUNT WIDTH HEIGHT SEED [PDT_COUNT]\n"
                 "  COUNT 0..1000000, WIDTH 1..100000, HEIGHT 0..100000, PDT_COUNT 0..100000\n";
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "generate_scenario: cannot create " << folder.string() << ": " << error.message() << '\n';
    return 1;
  }
  const auto useed = static_cast<std::uint64_t>(seed);
  char name[32];
  for (std::int64_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "map_%05lld.map", static_cast<long long>(i));
    if (!writeFile(folder / name, makeMap(width, height, useed, static_cast<std::uint64_t>(i)))) return 1;
  }
  for (std::int64_t i = 0; i < pdtCount; ++i) {
    std::snprintf(name, sizeof name, "unit_%05lld.pdt", static_cast<long long>(i));
    if (!writeFile(folder / name, makeParameterFile(useed, static_cast<std::uint64_t>(i)))) return 1;
  }
  return 0;
}
