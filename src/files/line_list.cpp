#include "files/line_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "platform/file_system.h"
#include "platform/text_compare.h"
#include "platform/utf16.h"
#include "run/fatal_error.h"

namespace {

struct Mark {
  std::string_view bytes;
  TextEncoding encoding;
};

// Tested in this order: FF FE before FE FF before EF BB BF.
constexpr Mark kMarks[] = {
    {"\xFF\xFE", TextEncoding::Utf16LittleEndian},
    {"\xFE\xFF", TextEncoding::Utf16BigEndian},
    {"\xEF\xBB\xBF", TextEncoding::Utf8},
};

std::string_view markOf(TextEncoding encoding) {
  for (const Mark& mark : kMarks) {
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

// CR LF, a lone LF and a lone CR each end a line. Text comes in chunks, so a
// line or a CR LF may straddle two of them; the next CR and the next LF are
// each found once by memchr, so splitting costs one pass over the text.
struct LineSplitter {
  std::vector<std::string>& lines;
  std::string partial;      // the start of a line that the last chunk did not end
  bool afterCr = false;     // the last chunk ended in CR: an LF first in the next one belongs to it

  void feed(std::string_view chunk) {
    const char* at = chunk.data();
    const char* const end = at + chunk.size();
    if (afterCr && at < end) {
      if (*at == '\n') ++at;
      afterCr = false;
    }
    const auto next = [end](const char* from, char byte) {
      const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
      return found ? static_cast<const char*>(found) : end;
    };
    const char* nextCr = next(at, '\r');
    const char* nextLf = next(at, '\n');
    while (at < end) {
      if (nextCr < at) nextCr = next(at, '\r');
      if (nextLf < at) nextLf = next(at, '\n');
      const char* const stop = std::min(nextCr, nextLf);
      if (stop == end) {
        partial.append(at, stop);
        return;
      }
      if (partial.empty()) {
        lines.emplace_back(at, stop);
      } else {
        partial.append(at, stop);
        lines.push_back(std::move(partial));
        partial = std::string();
      }
      at = stop + 1;
      if (*stop == '\r') {
        if (at == end) afterCr = true;
        else if (*at == '\n') ++at;
      }
    }
  }

  // Text after the last line end is the last line; a line end at the very
  // end adds no empty line.
  void finish() {
    if (!partial.empty()) lines.push_back(std::move(partial));
  }
};

void splitLines(std::string_view text, std::vector<std::string>& lines) {
  LineSplitter splitter{lines, {}, false};
  splitter.feed(text);
  splitter.finish();
}

// Notes the file form that the first mark found gives, and returns the
// length of that mark (0 without one).
std::size_t takeByteOrderMark(std::string_view head, LineList& list) {
  for (const Mark& mark : kMarks) {
    if (head.starts_with(mark.bytes)) {
      list.encoding = mark.encoding;
      list.hasByteOrderMark = true;
      return mark.bytes.size();
    }
  }
  return 0;
}

// Takes the raw bytes over so that they can be freed as soon as they have
// been turned into lines.
LineList linesFromBytes(std::string bytes) {
  LineList list;
  const std::size_t skip = takeByteOrderMark(bytes, list);
  if (isUtf16(list.encoding)) {
    std::u16string units =
        decodeUtf16(std::string_view(bytes).substr(skip), list.encoding == TextEncoding::Utf16BigEndian);
    std::string().swap(bytes);
    std::string text = platform::utf16ToUtf8(units);
    std::u16string().swap(units);
    splitLines(text, list.lines);
  } else {
    splitLines(std::string_view(bytes).substr(skip), list.lines);
  }
  return list;
}

void checkIndex(std::int64_t index, std::size_t limit) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= limit) raiseListIndexError(index);
}

}  // namespace

LineList parseLines(std::string_view fileBytes) { return linesFromBytes(std::string(fileBytes)); }

std::string formatLines(const LineList& list) {
  const bool utf16 = isUtf16(list.encoding);
  const bool bigEndian = list.encoding == TextEncoding::Utf16BigEndian;
  const std::string_view mark = list.hasByteOrderMark ? markOf(list.encoding) : std::string_view();
  // UTF-8 never takes fewer bytes per code unit than one, so twice the UTF-8
  // size bounds the UTF-16 size.
  std::size_t size = mark.size();
  for (const std::string& line : list.lines) size += (line.size() + 2) * (utf16 ? 2 : 1);
  std::string out;
  out.reserve(size);
  out += mark;
  for (const std::string& line : list.lines) {
    if (utf16) {
      appendUtf16(out, platform::utf8ToUtf16(line), bigEndian);
      appendUtf16(out, u"\r\n", bigEndian);
    } else {
      out += line;
      out += "\r\n";
    }
  }
  return out;
}

// Plain and UTF-8 text is split as it is read, so that the file's bytes are
// never held twice; UTF-16 is read whole and converted.
void load(LineList& list, const std::string& name) {
  const auto cannotOpen = [&name](const platform::SysError& error) {
    raiseFatal(ErrorKind::FileOpenError, "Unable to open file \"" + name + "\": " + error.text);
  };
  platform::FileHandle file;
  if (const platform::SysError error = platform::openForReading(name, file)) cannotOpen(error);
  // Taken before the read, so that a change made while it reads counts too.
  platform::FileStamp stamp;
  if (const platform::SysError error = platform::stampOf(file, stamp)) cannotOpen(error);
  const auto readChunk = [&](std::string& into) {
    constexpr std::size_t kChunk = 1 << 16;
    const std::size_t before = into.size();
    into.resize(before + kChunk);
    std::size_t got = 0;
    const platform::SysError error = platform::readSome(file, into.data() + before, kChunk, got);
    into.resize(before + got);
    if (error) cannotOpen(error);
    return got;
  };

  // The longest mark is three bytes: read until they are there or the file ends.
  std::string head;
  bool ended = false;
  while (head.size() < 3 && !ended) ended = readChunk(head) == 0;

  LineList loaded;
  const std::size_t skip = takeByteOrderMark(head, loaded);
  if (isUtf16(loaded.encoding)) {
    while (!ended) ended = readChunk(head) == 0;
    platform::closeFile(file);
    list = linesFromBytes(std::move(head));
    list.loadedFrom = LineList::Source{name, stamp};
    return;
  }
  LineSplitter splitter{loaded.lines, {}, false};
  splitter.feed(std::string_view(head).substr(skip));
  std::string chunk;
  while (!ended) {
    chunk.clear();
    ended = readChunk(chunk) == 0;
    splitter.feed(chunk);
  }
  platform::closeFile(file);
  splitter.finish();
  loaded.loadedFrom = LineList::Source{name, stamp};
  list = std::move(loaded);
}

// Plain and UTF-8 lines are written from where they stand, each followed by
// CR LF, without a copy of the whole file in between.
void save(const LineList& list, const std::string& name) {
  std::string converted;
  std::vector<std::string_view> pieces;
  if (isUtf16(list.encoding)) {
    converted = formatLines(list);
    pieces.push_back(converted);
  } else {
    pieces.reserve(2 * list.lines.size() + 1);
    if (list.hasByteOrderMark) pieces.push_back(markOf(list.encoding));
    for (const std::string& line : list.lines) {
      pieces.push_back(line);
      pieces.push_back("\r\n");
    }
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

std::int32_t count(const LineList& list) { return static_cast<std::int32_t>(list.lines.size()); }

const std::string& get(const LineList& list, std::int64_t index) {
  checkIndex(index, list.lines.size());
  return list.lines[static_cast<std::size_t>(index)];
}

void replace(LineList& list, std::int64_t index, std::string text) {
  checkIndex(index, list.lines.size());
  list.lines[static_cast<std::size_t>(index)] = std::move(text);
}

void insert(LineList& list, std::int64_t index, std::string text) {
  checkIndex(index, list.lines.size() + 1);
  list.lines.insert(list.lines.begin() + index, std::move(text));
}

void insertAll(LineList& list, std::int64_t index, std::vector<std::string> texts) {
  checkIndex(index, list.lines.size() + 1);
  list.lines.insert(list.lines.begin() + index, std::make_move_iterator(texts.begin()),
                    std::make_move_iterator(texts.end()));
}

void append(LineList& list, std::string text) { list.lines.push_back(std::move(text)); }

std::int32_t find(const LineList& list, std::string_view text) {
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (platform::equalIgnoringCase(list.lines[i], text)) return static_cast<std::int32_t>(i);
  }
  return -1;
}
