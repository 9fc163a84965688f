#pragma once
// A file's text as numbered lines: loaded whole, changed line by line, saved
// whole in the form it was loaded in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opened_entry.h"

enum class TextEncoding { PlainBytes, Utf8, Utf16LittleEndian, Utf16BigEndian };

// How a LineList holds its lines, for line_list.cpp alone.
namespace line_store {

// Lines in one buffer, each followed by CR LF as save writes it, so that a
// line costs its bytes and about three more however short it is, and an
// unchanged stretch is saved as one piece. Lengths are stored seven bits to
// a byte; every 32nd line notes where it starts.
struct Block {
  struct Mark {
    std::size_t byte;    // where the line starts in bytes
    std::size_t length;  // where its length starts in lengths
  };
  std::string bytes;  // UTF-8 (UTF-16 files converted on load)
  std::vector<std::uint8_t> lengths;
  std::vector<Mark> marks;
  std::size_t count = 0;
};

// A stretch of consecutive lines: from one block, or texts a caller gave.
struct Run {
  bool given = false;
  std::size_t block = 0;  // into blocks, unless given
  std::size_t first = 0;  // into that block's lines or into given
  std::size_t count = 0;
};

struct Lines {
  // The loaded file's lines first (none for a list made in memory), then
  // each text a caller put in whole.
  std::vector<Block> blocks;
  std::vector<std::string> given;
  std::vector<Run> runs;  // the lines in order
  std::size_t total = 0;
};

// Where a reader stands among the runs.
struct Place {
  std::size_t run = 0;
  std::size_t offset = 0;  // within the run
  std::size_t byte = 0;    // of a block's line: where it starts
  std::size_t length = 0;  // and where its length is coded
};

struct Access;

}  // namespace line_store

struct LineList {
  TextEncoding encoding = TextEncoding::PlainBytes;
  bool hasByteOrderMark = false;
 private:
  friend struct line_store::Access;
  line_store::Lines lines_;
};

// Replaces the list's lines and file form with the named file's, and gives
// the file as it was opened: a backup and the save over it take that value,
// so the name is judged once. `keepBytes` keeps the bytes read in it (not
// those of a UTF-16 file, which its conversion makes costly), for a
// backup made from them. Fails with FileOpenError, the list unchanged.
platform::OpenedEntry load(LineList& list, const std::string& name, bool keepBytes = false);
// Writes every line followed by CR LF, in the remembered form, over the
// loaded file safely. Fails with FileCreateError or FileWriteError, also when
// the file was changed or replaced since it was loaded, or its name no
// longer leads to it.
void save(const LineList& list, const platform::OpenedEntry& file);
// The same into the named file, new or not, whatever it holds.
void save(const LineList& list, const std::string& name);

std::int32_t count(const LineList& list);
// Positions outside the accepted range fail with ListIndexError. The view
// lasts until the list next changes.
std::string_view get(const LineList& list, std::int64_t index);
void replace(LineList& list, std::int64_t index, std::string text);
void insert(LineList& list, std::int64_t index, std::string text);
// Inserts all texts at once, in order, as repeated inserts at index, index+1
// ... would: one move of the following lines instead of one per text.
void insertAll(LineList& list, std::int64_t index, std::vector<std::string> texts);
// Inserts count lines of length bytes each, which rows holds one after
// another, each followed by CR LF (no line holds a CR or LF of its own), as
// insertAll of them would: kept as they are, in one piece, nothing split.
void insertRows(LineList& list, std::int64_t index, std::string rows, std::size_t length, std::size_t count);
void append(LineList& list, std::string text);
// The lowest index whose line equals text ignoring letter case, or -1.
std::int32_t find(const LineList& list, std::string_view text);

// Reads lines one after another from a position on, each in constant time
// where get locates every line afresh. Past the last line it fails with
// ListIndexError; the views last until the list next changes.
struct LineReader {
  std::int64_t index = 0;  // of the line readNext gives next

 private:
  friend struct line_store::Access;
  line_store::Place at_;
};
LineReader readerAt(const LineList& list, std::int64_t index);
std::string_view readNext(const LineList& list, LineReader& reader);

// The pure halves of load and save, for tests and tools that work in memory.
LineList parseLines(std::string_view fileBytes);
std::string formatLines(const LineList& list);
// Every line as a text, and a list of plain bytes holding the given lines.
std::vector<std::string> allLines(const LineList& list);
LineList listOf(std::vector<std::string> lines);
