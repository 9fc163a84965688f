#include "files/line_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "platform/file_system.h"
#include "platform/text_compare.h"
#include "platform/utf16.h"
#include "session/fatal_error.h"

struct line_store::Access {
  static Lines& of(LineList& list) { return list.lines_; }
  static const Lines& of(const LineList& list) { return list.lines_; }
  static Place& of(LineReader& reader) { return reader.at_; }
};

namespace {

using LineBlock = line_store::Block;
using LineRun = line_store::Run;

line_store::Lines& linesOf(LineList& list) { return line_store::Access::of(list); }
const line_store::Lines& linesOf(const LineList& list) { return line_store::Access::of(list); }
line_store::Place& placeOf(LineReader& reader) { return line_store::Access::of(reader); }

struct ByteOrderMark {
  std::string_view bytes;
  TextEncoding encoding;
};

// Tested in this order: FF FE before FE FF before EF BB BF.
constexpr ByteOrderMark kMarks[] = {
    {"\xFF\xFE", TextEncoding::Utf16LittleEndian},
    {"\xFE\xFF", TextEncoding::Utf16BigEndian},
    {"\xEF\xBB\xBF", TextEncoding::Utf8},
};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMarkEvery = 32;

std::string_view markOf(TextEncoding encoding) {
  for (const ByteOrderMark& mark : kMarks) {
    if (mark.encoding == encoding) return mark.bytes;
  }
  return {};
}

bool isUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LittleEndian || encoding == TextEncoding::Utf16BigEndian;
}

std::u16string decodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is ignored
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const unsigned first = data[2 * i], second = data[2 * i + 1];
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return units;
}

void putLength(std::vector<std::uint8_t>& lengths, std::size_t length) {
  for (; length >= 0x80; length >>= 7) lengths.push_back(static_cast<std::uint8_t>(length | 0x80));
  lengths.push_back(static_cast<std::uint8_t>(length));
}

std::size_t takeLength(const std::vector<std::uint8_t>& lengths, std::size_t& at) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = lengths[at++];
    length |= std::size_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return length;
  }
}

// A block line's place: where it starts in bytes, where its length is coded.
struct BlockCursor {
  std::size_t byte = 0;
  std::size_t length = 0;
};

// Past the last line the cursor stands at the end of the bytes.
BlockCursor cursorAt(const LineBlock& text, std::size_t line) {
  if (line >= text.count) return {text.bytes.size(), text.lengths.size()};
  const LineBlock::Mark& mark = text.marks[line / kMarkEvery];
  BlockCursor at{mark.byte, mark.length};
  for (std::size_t k = line - line % kMarkEvery; k < line; ++k) at.byte += takeLength(text.lengths, at.length) + 2;
  return at;
}

std::string_view nextLoaded(const LineBlock& text, BlockCursor& at) {
  const std::size_t size = takeLength(text.lengths, at.length);
  const std::string_view line(text.bytes.data() + at.byte, size);
  at.byte += size + kLineEnd.size();
  return line;
}

// CR LF, a lone LF and a lone CR each end a line; text after the last line
// end is the last line, and a line end at the very end adds no empty line.
// The next CR and the next LF are each found once by memchr. A text whose
// lines all end in CR LF already is kept as it is; any other is copied once
// into that form, in a buffer sized beforehand.
LineBlock splitLines(std::string text, std::size_t from) {
  LineBlock out;
  const char* const begin = text.data() + from;
  const char* const end = text.data() + text.size();
  // Upper bounds, so that nothing grows by doubling: no more lines than
  // bytes and one, a length byte each and one more per 128 bytes of a line.
  // Only what is used is ever touched; the rest is given back below.
  const auto textSize = static_cast<std::size_t>(end - begin);
  out.lengths.reserve(textSize + textSize / 64 + 2);
  out.marks.reserve(textSize / kMarkEvery + 2);

  const auto next = [end](const char* at, char byte) {
    const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at));
    return found ? static_cast<const char*>(found) : end;
  };
  bool asSaved = true;
  std::size_t size = 0;  // of the text in the saved form
  const char* nextCr = next(begin, '\r');
  const char* nextLf = next(begin, '\n');
  for (const char* at = begin; at < end;) {
    if (nextCr < at) nextCr = next(at, '\r');
    if (nextLf < at) nextLf = next(at, '\n');
    const char* const stop = std::min(nextCr, nextLf);
    const auto length = static_cast<std::size_t>(stop - at);
    if (out.count % kMarkEvery == 0) out.marks.push_back({size, out.lengths.size()});
    putLength(out.lengths, length);
    ++out.count;
    size += length + kLineEnd.size();
    at = stop + 1;
    if (stop == end) {
      asSaved = false;
    } else if (*stop == '\r' && at < end && *at == '\n') {
      ++at;
    } else {
      asSaved = false;
    }
  }

  if (out.lengths.capacity() > 2 * out.lengths.size() + 4096) out.lengths.shrink_to_fit();
  if (out.marks.capacity() > 2 * out.marks.size() + 4096) out.marks.shrink_to_fit();
  if (asSaved) {
    for (LineBlock::Mark& mark : out.marks) mark.byte += from;
    out.bytes = std::move(text);
    return out;
  }
  out.bytes.reserve(size);
  BlockCursor lengths;
  for (const char* at = begin; at < end;) {
    const std::size_t length = takeLength(out.lengths, lengths.length);
    out.bytes.append(at, length);
    out.bytes += kLineEnd;
    at += length;
    if (at < end && *at == '\r') ++at;
    if (at < end && *at == '\n') ++at;
  }
  return out;
}

// Notes the file form that the first mark found gives, and returns the
// length of that mark (0 without one).
std::size_t takeByteOrderMark(std::string_view head, LineList& list) {
  for (const ByteOrderMark& mark : kMarks) {
    if (head.starts_with(mark.bytes)) {
      list.encoding = mark.encoding;
      list.hasByteOrderMark = true;
      return mark.bytes.size();
    }
  }
  return 0;
}

bool startsAsUtf16(std::string_view bytes) {
  LineList probe;
  takeByteOrderMark(bytes, probe);
  return isUtf16(probe.encoding);
}

// Takes the raw bytes over so that they can be freed, or kept, as soon as
// they have been turned into lines.
LineList linesFromBytes(std::string bytes) {
  LineList list;
  auto& store = linesOf(list);
  store.blocks.reserve(2);
  const std::size_t skip = takeByteOrderMark(bytes, list);
  if (isUtf16(list.encoding)) {
    std::u16string units =
        decodeUtf16(std::string_view(bytes).substr(skip), list.encoding == TextEncoding::Utf16BigEndian);
    std::string().swap(bytes);
    std::string text = platform::utf16ToUtf8(units);
    std::u16string().swap(units);
    store.blocks.push_back(splitLines(std::move(text), 0));
  } else {
    store.blocks.push_back(splitLines(std::move(bytes), skip));
  }
  store.total = store.blocks.front().count;
  // Room for the few changes a file usually gets, so that they need no
  // reallocation one after another.
  store.runs.reserve(8);
  if (store.total > 0) store.runs.push_back({false, 0, 0, store.total});
  return list;
}

void checkIndex(std::int64_t index, std::size_t limit) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= limit) raiseListIndexError(index);
}

// Which run holds a line, and where in it.
struct Place {
  std::size_t run = 0;
  std::size_t offset = 0;
};

Place locate(const LineList& list, std::size_t index) {
  auto& store = linesOf(list);
  std::size_t run = 0;
  while (index >= store.runs[run].count) index -= store.runs[run++].count;
  return {run, index};
}

std::string_view lineAt(const LineList& list, const Place& place) {
  auto& store = linesOf(list);
  const LineRun& run = store.runs[place.run];
  if (run.given) return store.given[run.first + place.offset];
  const LineBlock& block = store.blocks[run.block];
  BlockCursor at = cursorAt(block, run.first + place.offset);
  return nextLoaded(block, at);
}

// Cuts a run so that the line at offset (inside it) starts the next one.
void splitRun(LineList& list, std::size_t run, std::size_t offset) {
  auto& store = linesOf(list);
  LineRun rest = store.runs[run];
  rest.first += offset;
  rest.count -= offset;
  store.runs[run].count = offset;
  store.runs.insert(store.runs.begin() + static_cast<std::ptrdiff_t>(run) + 1, rest);
}

// Puts count given lines from first in front of the run at position run,
// joining the run before when that one ends where they begin, so that lines
// replaced or inserted one after another stay one run.
void placeGiven(LineList& list, std::size_t run, std::size_t first, std::size_t count) {
  auto& store = linesOf(list);
  if (run > 0) {
    LineRun& before = store.runs[run - 1];
    if (before.given && before.first + before.count == first) {
      before.count += count;
      return;
    }
  }
  store.runs.insert(store.runs.begin() + static_cast<std::ptrdiff_t>(run), LineRun{true, 0, first, count});
}

// The run in front of which lines inserted at index go, cutting the run
// that holds that line if it is not the run's first.
std::size_t runFor(LineList& list, std::size_t index) {
  auto& store = linesOf(list);
  if (index == store.total) return store.runs.size();
  const Place place = locate(list, index);
  if (place.offset == 0) return place.run;
  splitRun(list, place.run, place.offset);
  return place.run + 1;
}

void insertGiven(LineList& list, std::int64_t index, std::vector<std::string> texts) {
  auto& store = linesOf(list);
  checkIndex(index, store.total + 1);
  if (texts.empty()) return;
  const std::size_t run = runFor(list, static_cast<std::size_t>(index));
  const std::size_t first = store.given.size();
  store.given.insert(store.given.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  placeGiven(list, run, first, texts.size());
  store.total += texts.size();
}

// A block's line is found from where the one before it ended; the cursor
// is set afresh at the start of each run.
bool nextLine(const LineList& list, LineReader& walk, std::string_view& line) {
  auto& store = linesOf(list);
  while (placeOf(walk).run < store.runs.size() && placeOf(walk).offset == store.runs[placeOf(walk).run].count) {
    ++placeOf(walk).run;
    placeOf(walk).offset = 0;
  }
  if (placeOf(walk).run == store.runs.size()) return false;
  const LineRun& run = store.runs[placeOf(walk).run];
  if (run.given) {
    line = store.given[run.first + placeOf(walk).offset];
  } else {
    const LineBlock& block = store.blocks[run.block];
    BlockCursor at{placeOf(walk).byte, placeOf(walk).length};
    if (placeOf(walk).offset == 0) at = cursorAt(block, run.first);
    line = nextLoaded(block, at);
    placeOf(walk).byte = at.byte;
    placeOf(walk).length = at.length;
  }
  ++placeOf(walk).offset;
  return true;
}

// The saved bytes of plain and UTF-8 text as pieces: a stretch of a block's
// lines is one piece, as it already holds its line ends.
std::vector<std::string_view> savedPieces(const LineList& list) {
  auto& store = linesOf(list);
  std::size_t count = 1;
  for (const LineRun& run : store.runs) count += run.given ? 2 * run.count : 1;
  std::vector<std::string_view> pieces;
  pieces.reserve(count);
  if (list.hasByteOrderMark) pieces.push_back(markOf(list.encoding));
  for (const LineRun& run : store.runs) {
    if (run.given) {
      for (std::size_t i = run.first; i < run.first + run.count; ++i) {
        pieces.push_back(store.given[i]);
        pieces.push_back(kLineEnd);
      }
    } else {
      const LineBlock& block = store.blocks[run.block];
      const std::size_t from = cursorAt(block, run.first).byte;
      pieces.push_back(std::string_view(block.bytes).substr(from, cursorAt(block, run.first + run.count).byte - from));
    }
  }
  return pieces;
}

}  // namespace

LineList parseLines(std::string_view fileBytes) { return linesFromBytes(std::string(fileBytes)); }

std::string formatLines(const LineList& list) {
  std::string out;
  if (!isUtf16(list.encoding)) {
    const std::vector<std::string_view> pieces = savedPieces(list);
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    out.reserve(size);
    for (const std::string_view piece : pieces) out += piece;
    return out;
  }
  const bool bigEndian = list.encoding == TextEncoding::Utf16BigEndian;
  // Sized exactly and encoded in place, line by line: the file, its lines
  // and nothing the size of either beside them, whatever its characters.
  std::size_t units = 0;
  LineReader walk;
  std::string_view line;
  while (nextLine(list, walk, line)) units += platform::utf16Length(line) + 2;
  out.reserve(markOf(list.encoding).size() + 2 * units);
  if (list.hasByteOrderMark) out += markOf(list.encoding);
  walk = LineReader{};
  while (nextLine(list, walk, line)) {
    platform::appendUtf16Bytes(out, line, bigEndian);
    platform::appendUtf16Bytes(out, "\r\n", bigEndian);
  }
  return out;
}

std::vector<std::string> allLines(const LineList& list) {
  std::vector<std::string> lines;
  lines.reserve(linesOf(list).total);
  LineReader walk;
  std::string_view line;
  while (nextLine(list, walk, line)) lines.emplace_back(line);
  return lines;
}

LineList listOf(std::vector<std::string> lines) {
  LineList list;
  insertGiven(list, 0, std::move(lines));
  return list;
}

// The file is read whole into a buffer sized from what it holds, then split.
platform::OpenedEntry load(LineList& list, const std::string& name, bool keepBytes) {
  platform::OpenedEntry file;
  std::string bytes;
  if (const platform::SysError error = platform::loadEntry(name, file, bytes)) {
    raiseFatal(ErrorKind::FileOpenError, "Unable to open file \"" + name + "\": " + error.text);
  }
  // A UTF-16 file already takes several times its size while it is
  // converted: its backup is copied from the disk instead.
  if (keepBytes && !startsAsUtf16(bytes)) {
    file.bytes = bytes;
    file.bytesKept = true;
  }
  list = linesFromBytes(std::move(bytes));
  return file;
}

namespace {

template <typename Replace>
void saveThrough(const LineList& list, const std::string& name, Replace replaceWith) {
  std::string converted;
  std::vector<std::string_view> pieces;
  if (isUtf16(list.encoding)) {
    converted = formatLines(list);
    pieces.push_back(converted);
  } else {
    pieces = savedPieces(list);
  }
  const platform::SaveError error = replaceWith(std::span<const std::string_view>(pieces));
  if (!error) return;
  if (error.step == platform::SaveStep::Create) {
    raiseFatal(ErrorKind::FileCreateError, "Unable to create file \"" + name + "\": " + error.text);
  }
  raiseFatal(ErrorKind::FileWriteError, "Stream write error");
}

}  // namespace

void save(const LineList& list, const platform::OpenedEntry& file) {
  saveThrough(list, file.name, [&](std::span<const std::string_view> pieces) {
    return platform::replaceEntryContents(file, pieces);
  });
}

void save(const LineList& list, const std::string& name) {
  saveThrough(list, name, [&](std::span<const std::string_view> pieces) {
    return platform::replaceFileContents(name, pieces);
  });
}

std::int32_t count(const LineList& list) { return static_cast<std::int32_t>(linesOf(list).total); }

std::string_view get(const LineList& list, std::int64_t index) {
  checkIndex(index, linesOf(list).total);
  return lineAt(list, locate(list, static_cast<std::size_t>(index)));
}

void replace(LineList& list, std::int64_t index, std::string text) {
  auto& store = linesOf(list);
  checkIndex(index, store.total);
  const Place place = locate(list, static_cast<std::size_t>(index));
  const LineRun whole = store.runs[place.run];
  if (whole.given) {
    store.given[whole.first + place.offset] = std::move(text);
    return;
  }
  // A text as long as the block's line takes its bytes' place.
  LineBlock& block = store.blocks[whole.block];
  BlockCursor at = cursorAt(block, whole.first + place.offset);
  const std::size_t start = at.byte;
  if (nextLoaded(block, at).size() == text.size()) {
    std::copy(text.begin(), text.end(), block.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return;
  }
  // Otherwise the line leaves its run, which is cut around it.
  std::size_t run = place.run;
  if (place.offset + 1 < whole.count) splitRun(list, run, place.offset + 1);
  if (place.offset > 0) splitRun(list, run++, place.offset);
  store.runs.erase(store.runs.begin() + static_cast<std::ptrdiff_t>(run));
  store.given.push_back(std::move(text));
  placeGiven(list, run, store.given.size() - 1, 1);
}

void insert(LineList& list, std::int64_t index, std::string text) {
  std::vector<std::string> texts;
  texts.push_back(std::move(text));
  insertGiven(list, index, std::move(texts));
}

void insertAll(LineList& list, std::int64_t index, std::vector<std::string> texts) {
  insertGiven(list, index, std::move(texts));
}

void insertRows(LineList& list, std::int64_t index, std::string rows, std::size_t length, std::size_t count) {
  auto& store = linesOf(list);
  checkIndex(index, store.total + 1);
  if (count == 0) return;
  LineBlock block;
  block.bytes = std::move(rows);
  block.count = count;
  // Every line's length is coded alike: coded once, then repeated.
  putLength(block.lengths, length);
  const std::size_t coded = block.lengths.size();
  block.lengths.resize(coded * count);
  for (std::size_t at = coded; at < block.lengths.size(); ++at) block.lengths[at] = block.lengths[at - coded];
  block.marks.reserve(count / kMarkEvery + 1);
  for (std::size_t line = 0; line < count; line += kMarkEvery) {
    block.marks.push_back({line * (length + kLineEnd.size()), line * coded});
  }
  const std::size_t run = runFor(list, static_cast<std::size_t>(index));
  store.runs.insert(store.runs.begin() + static_cast<std::ptrdiff_t>(run),
                    LineRun{false, store.blocks.size(), 0, count});
  store.total += count;
  store.blocks.push_back(std::move(block));
}

void append(LineList& list, std::string text) {
  insert(list, static_cast<std::int64_t>(linesOf(list).total), std::move(text));
}

LineReader readerAt(const LineList& list, std::int64_t index) {
  auto& store = linesOf(list);
  checkIndex(index, store.total + 1);
  LineReader reader;
  reader.index = index;
  if (static_cast<std::size_t>(index) == store.total) {
    placeOf(reader).run = store.runs.size();
    return reader;
  }
  const Place place = locate(list, static_cast<std::size_t>(index));
  placeOf(reader).run = place.run;
  placeOf(reader).offset = place.offset;
  const LineRun& run = store.runs[place.run];
  if (!run.given && place.offset > 0) {
    const BlockCursor at = cursorAt(store.blocks[run.block], run.first + place.offset);
    placeOf(reader).byte = at.byte;
    placeOf(reader).length = at.length;
  }
  return reader;
}

std::string_view readNext(const LineList& list, LineReader& reader) {
  std::string_view line;
  if (!nextLine(list, reader, line)) raiseListIndexError(reader.index);
  ++reader.index;
  return line;
}

// A block's lines are passed over by their coded lengths, most without
// being compared at all.
std::int32_t find(const LineList& list, std::string_view text) {
  auto& store = linesOf(list);
  std::size_t index = 0;
  for (const LineRun& run : store.runs) {
    if (run.given) {
      for (std::size_t k = 0; k < run.count; ++k) {
        if (platform::equalIgnoringCase(store.given[run.first + k], text)) return static_cast<std::int32_t>(index + k);
      }
    } else {
      const LineBlock& block = store.blocks[run.block];
      BlockCursor at = cursorAt(block, run.first);
      for (std::size_t k = 0; k < run.count; ++k) {
        const std::size_t length = takeLength(block.lengths, at.length);
        if (platform::mayEqualIgnoringCase(length, text.size()) &&
            platform::equalIgnoringCase(std::string_view(block.bytes.data() + at.byte, length), text)) {
          return static_cast<std::int32_t>(index + k);
        }
        at.byte += length + kLineEnd.size();
      }
    }
    index += run.count;
  }
  return -1;
}
