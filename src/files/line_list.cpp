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

namespace {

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

void appendUtf16(std::string& out, std::u16string_view units, bool bigEndian) {
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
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
    out.origin = from;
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

// Takes the raw bytes over so that they can be freed, or kept, as soon as
// they have been turned into lines.
LineList linesFromBytes(std::string bytes) {
  LineList list;
  list.blocks.reserve(2);
  const std::size_t skip = takeByteOrderMark(bytes, list);
  if (isUtf16(list.encoding)) {
    std::u16string units =
        decodeUtf16(std::string_view(bytes).substr(skip), list.encoding == TextEncoding::Utf16BigEndian);
    std::string().swap(bytes);
    std::string text = platform::utf16ToUtf8(units);
    std::u16string().swap(units);
    list.blocks.push_back(splitLines(std::move(text), 0));
  } else {
    list.blocks.push_back(splitLines(std::move(bytes), skip));
  }
  list.total = list.blocks.front().count;
  // Room for the few changes a file usually gets, so that they need no
  // reallocation one after another.
  list.runs.reserve(8);
  if (list.total > 0) list.runs.push_back({false, 0, 0, list.total});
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
  std::size_t run = 0;
  while (index >= list.runs[run].count) index -= list.runs[run++].count;
  return {run, index};
}

std::string_view lineAt(const LineList& list, const Place& place) {
  const LineRun& run = list.runs[place.run];
  if (run.given) return list.given[run.first + place.offset];
  const LineBlock& block = list.blocks[run.block];
  BlockCursor at = cursorAt(block, run.first + place.offset);
  return nextLoaded(block, at);
}

// Cuts a run so that the line at offset (inside it) starts the next one.
void splitRun(LineList& list, std::size_t run, std::size_t offset) {
  LineRun rest = list.runs[run];
  rest.first += offset;
  rest.count -= offset;
  list.runs[run].count = offset;
  list.runs.insert(list.runs.begin() + static_cast<std::ptrdiff_t>(run) + 1, rest);
}

// Puts count given lines from first in front of the run at position run,
// joining the run before when that one ends where they begin, so that lines
// replaced or inserted one after another stay one run.
void placeGiven(LineList& list, std::size_t run, std::size_t first, std::size_t count) {
  if (run > 0) {
    LineRun& before = list.runs[run - 1];
    if (before.given && before.first + before.count == first) {
      before.count += count;
      return;
    }
  }
  list.runs.insert(list.runs.begin() + static_cast<std::ptrdiff_t>(run), LineRun{true, 0, first, count});
}

// The run in front of which lines inserted at index go, cutting the run
// that holds that line if it is not the run's first.
std::size_t runFor(LineList& list, std::size_t index) {
  if (index == list.total) return list.runs.size();
  const Place place = locate(list, index);
  if (place.offset == 0) return place.run;
  splitRun(list, place.run, place.offset);
  return place.run + 1;
}

void insertGiven(LineList& list, std::int64_t index, std::vector<std::string> texts) {
  checkIndex(index, list.total + 1);
  if (texts.empty()) return;
  const std::size_t run = runFor(list, static_cast<std::size_t>(index));
  const std::size_t first = list.given.size();
  list.given.insert(list.given.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  placeGiven(list, run, first, texts.size());
  list.total += texts.size();
}

// A block's line is found from where the one before it ended; the cursor
// is set afresh at the start of each run.
bool nextLine(const LineList& list, LineReader& walk, std::string_view& line) {
  while (walk.run < list.runs.size() && walk.offset == list.runs[walk.run].count) {
    ++walk.run;
    walk.offset = 0;
  }
  if (walk.run == list.runs.size()) return false;
  const LineRun& run = list.runs[walk.run];
  if (run.given) {
    line = list.given[run.first + walk.offset];
  } else {
    const LineBlock& block = list.blocks[run.block];
    BlockCursor at{walk.byte, walk.length};
    if (walk.offset == 0) at = cursorAt(block, run.first);
    line = nextLoaded(block, at);
    walk.byte = at.byte;
    walk.length = at.length;
  }
  ++walk.offset;
  return true;
}

// The saved bytes of plain and UTF-8 text as pieces: a stretch of a block's
// lines is one piece, as it already holds its line ends.
std::vector<std::string_view> savedPieces(const LineList& list) {
  std::size_t count = 1;
  for (const LineRun& run : list.runs) count += run.given ? 2 * run.count : 1;
  std::vector<std::string_view> pieces;
  pieces.reserve(count);
  if (list.hasByteOrderMark) pieces.push_back(markOf(list.encoding));
  for (const LineRun& run : list.runs) {
    if (run.given) {
      for (std::size_t i = run.first; i < run.first + run.count; ++i) {
        pieces.push_back(list.given[i]);
        pieces.push_back(kLineEnd);
      }
    } else {
      const LineBlock& block = list.blocks[run.block];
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
  // UTF-8 never takes fewer bytes per code unit than one, so twice the UTF-8
  // size bounds the UTF-16 size.
  std::size_t size = 0;
  for (const LineBlock& block : list.blocks) size += block.bytes.size();
  for (const std::string& line : list.given) size += line.size() + kLineEnd.size();
  out.reserve(2 * size + 2);
  if (list.hasByteOrderMark) out += markOf(list.encoding);
  LineReader walk;
  std::string_view line;
  while (nextLine(list, walk, line)) {
    appendUtf16(out, platform::utf8ToUtf16(line), bigEndian);
    appendUtf16(out, u"\r\n", bigEndian);
  }
  return out;
}

std::vector<std::string> allLines(const LineList& list) {
  std::vector<std::string> lines;
  lines.reserve(list.total);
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
void load(LineList& list, const std::string& name) {
  const auto cannotOpen = [&name](const platform::SysError& error) {
    raiseFatal(ErrorKind::FileOpenError, "Unable to open file \"" + name + "\": " + error.text);
  };
  platform::FileHandle file;
  // Taken before the read, so that a change made while it reads counts too:
  // a file that grew after it is no longer the file that was read, and its
  // save is refused.
  platform::FileStamp stamp;
  if (const platform::SysError error = platform::openForReading(name, file, stamp)) cannotOpen(error);
  // The size the stamp gives is read in place; anything past it comes through
  // a chunk on the stack, so a small file costs no zeroed spare room.
  std::string bytes;
  std::size_t got = 0;
  if (stamp.size > 0 && stamp.size < (std::uint64_t{1} << 40)) {
    bytes.resize(static_cast<std::size_t>(stamp.size));
    std::size_t done = 0;
    do {
      if (const platform::SysError error = platform::readSome(file, bytes.data() + done, bytes.size() - done, got)) {
        cannotOpen(error);
      }
      done += got;
    } while (got > 0 && done < bytes.size());
    bytes.resize(done);
  }
  // Read to the end whatever the size said: a file system that reports too
  // small a size must not cost the file its tail at the next save.
  char chunk[1 << 16];
  do {
    if (const platform::SysError error = platform::readSome(file, chunk, sizeof chunk, got)) cannotOpen(error);
    bytes.append(chunk, got);
  } while (got > 0);
  platform::closeFile(file);
  list = linesFromBytes(std::move(bytes));
  list.loadedFrom = LineList::Source{name, stamp};
}

void save(const LineList& list, const std::string& name) {
  std::string converted;
  std::vector<std::string_view> pieces;
  if (isUtf16(list.encoding)) {
    converted = formatLines(list);
    pieces.push_back(converted);
  } else {
    pieces = savedPieces(list);
  }
  platform::SaveStep failedStep{};
  const bool overLoaded = list.loadedFrom && list.loadedFrom->name == name;
  const platform::SysError error =
      platform::replaceFileContents(name, std::span<const std::string_view>(pieces), failedStep,
                                    overLoaded ? &list.loadedFrom->stamp : nullptr);
  if (!error) return;
  if (failedStep == platform::SaveStep::Create) {
    raiseFatal(ErrorKind::FileCreateError, "Unable to create file \"" + name + "\": " + error.text);
  }
  raiseFatal(ErrorKind::FileWriteError, "Stream write error");
}

std::int32_t count(const LineList& list) { return static_cast<std::int32_t>(list.total); }

std::string_view get(const LineList& list, std::int64_t index) {
  checkIndex(index, list.total);
  return lineAt(list, locate(list, static_cast<std::size_t>(index)));
}

void replace(LineList& list, std::int64_t index, std::string text) {
  checkIndex(index, list.total);
  const Place place = locate(list, static_cast<std::size_t>(index));
  const LineRun whole = list.runs[place.run];
  if (whole.given) {
    list.given[whole.first + place.offset] = std::move(text);
    return;
  }
  // A text as long as the block's line takes its bytes' place.
  LineBlock& block = list.blocks[whole.block];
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
  list.runs.erase(list.runs.begin() + static_cast<std::ptrdiff_t>(run));
  list.given.push_back(std::move(text));
  placeGiven(list, run, list.given.size() - 1, 1);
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
  checkIndex(index, list.total + 1);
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
  list.runs.insert(list.runs.begin() + static_cast<std::ptrdiff_t>(run), LineRun{false, list.blocks.size(), 0, count});
  list.total += count;
  list.blocks.push_back(std::move(block));
}

void append(LineList& list, std::string text) { insert(list, static_cast<std::int64_t>(list.total), std::move(text)); }

LineReader readerAt(const LineList& list, std::int64_t index) {
  checkIndex(index, list.total + 1);
  LineReader reader;
  reader.index = index;
  if (static_cast<std::size_t>(index) == list.total) {
    reader.run = list.runs.size();
    return reader;
  }
  const Place place = locate(list, static_cast<std::size_t>(index));
  reader.run = place.run;
  reader.offset = place.offset;
  const LineRun& run = list.runs[place.run];
  if (!run.given && place.offset > 0) {
    const BlockCursor at = cursorAt(list.blocks[run.block], run.first + place.offset);
    reader.byte = at.byte;
    reader.length = at.length;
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
  std::size_t index = 0;
  for (const LineRun& run : list.runs) {
    if (run.given) {
      for (std::size_t k = 0; k < run.count; ++k) {
        if (platform::equalIgnoringCase(list.given[run.first + k], text)) return static_cast<std::int32_t>(index + k);
      }
    } else {
      const LineBlock& block = list.blocks[run.block];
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
