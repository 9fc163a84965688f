#include "maps/map_rewrite.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace {

// What codes add to the checksum: (code - 32) for each byte from 32 to 95,
// nothing for any other byte (the rows' line ends). Summed in 16-bit parts of
// 256 bytes, which cannot overflow (256 * 63), so that the inner loop may
// take many bytes at once.
std::uint32_t contribution(std::string_view codes) {
  std::uint32_t sum = 0;
  const auto* byte = reinterpret_cast<const unsigned char*>(codes.data());
  for (std::size_t left = codes.size(); left > 0;) {
    const std::size_t stretch = std::min<std::size_t>(left, 256);
    std::uint16_t part = 0;
    for (std::size_t i = 0; i < stretch; ++i) {
      const auto bits = static_cast<unsigned char>(byte[i] - 32u);  // wraps for bytes below 32
      part = static_cast<std::uint16_t>(part + (bits < 64 ? bits : 0));
    }
    sum += part;
    byte += stretch;
    left -= stretch;
  }
  return sum;
}

// An overwritten section's old codes are taken off first, so that rewriting
// an unchanged map gives back the same checksum.
std::uint32_t oldContribution(std::string_view oldRow, std::int32_t width) {
  return contribution(oldRow.substr(0, static_cast<std::size_t>(std::max(width, 0))));
}

// Width, height and checksum as signed decimal numbers, one space apart.
std::string headerLine(const MapHeader& header, std::uint32_t checksum) {
  char text[3 * 12];  // three signed 32-bit numbers and two spaces
  char* at = text;
  for (const std::int32_t field : {header.width, header.height, static_cast<std::int32_t>(checksum)}) {
    if (at != text) *at++ = ' ';
    at = std::to_chars(at, text + sizeof text, field).ptr;
  }
  return std::string(text, at);
}

}  // namespace

void writeSection(LineList& map, const MapHeader& header, std::int32_t sectionLine, EmbankmentGrid codes) {
  // Unsigned, so that the sum wraps modulo 2^32 as the header's field does.
  std::uint32_t checksum = static_cast<std::uint32_t>(header.checksum);
  if (sectionLine < 0) {
    std::int64_t at = find(map, "x");
    if (at < 0) at = count(map) - 1;
    at = std::max<std::int64_t>(at, 2);  // a header-only map: after the header, never before it
    checksum += contribution(codes.cells);
    insert(map, at, "m");
    const auto rows = static_cast<std::size_t>(std::max(header.height, 0));
    insertRows(map, at + 1, std::move(codes.cells), rows > 0 ? static_cast<std::size_t>(header.width) : 0, rows);
  } else {
    LineReader oldRows = readerAt(map, std::int64_t{sectionLine} + 1);
    for (std::int32_t r = 0; r < header.height; ++r) {
      const std::string_view row = codes.row(r);
      const std::string_view old = readNext(map, oldRows);
      // An unchanged row stays as it is: it would add what it takes off.
      if (old == row) continue;
      checksum += contribution(row);
      checksum -= oldContribution(old, header.width);
      replace(map, oldRows.index - 1, std::string(row));
      oldRows = readerAt(map, oldRows.index);  // the replacement may have moved the lines after it
    }
  }
  replace(map, 1, headerLine(header, checksum));
}

void rewriteMap(const platform::OpenedEntry& file, LineList& map, const MapHeader& header, std::int32_t sectionLine,
                EmbankmentGrid codes) {
  writeSection(map, header, sectionLine, std::move(codes));
  save(map, file);
}
