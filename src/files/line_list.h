#pragma once
// A file's text as numbered lines: loaded whole, changed line by line, saved
// whole in the form it was loaded in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

enum class TextEncoding { PlainBytes, Utf8, Utf16LittleEndian, Utf16BigEndian };

struct LineList {
  std::vector<std::string> lines;  // UTF-8 (UTF-16 files converted on load)
  TextEncoding encoding = TextEncoding::PlainBytes;
  bool hasByteOrderMark = false;
  // The file load read: a save under the same name replaces only that
  // file, unchanged.
  struct Source {
    std::string name;
    platform::FileStamp stamp;
  };
  std::optional<Source> loadedFrom;
};

// Replaces the list's lines and file form with the named file's. Fails with
// FileOpenError, the list unchanged.
void load(LineList& list, const std::string& name);
// Writes every line followed by CR LF, in the remembered form, replacing the
// named file safely. Fails with FileCreateError or FileWriteError, also when
// the file was changed or replaced since the list was loaded from it.
void save(const LineList& list, const std::string& name);

std::int32_t count(const LineList& list);
// Positions outside the accepted range fail with ListIndexError.
const std::string& get(const LineList& list, std::int64_t index);
void replace(LineList& list, std::int64_t index, std::string text);
void insert(LineList& list, std::int64_t index, std::string text);
// Inserts all texts at once, in order, as repeated inserts at index, index+1
// ... would: one move of the following lines instead of one per text.
void insertAll(LineList& list, std::int64_t index, std::vector<std::string> texts);
void append(LineList& list, std::string text);
// The lowest index whose line equals text ignoring letter case, or -1.
std::int32_t find(const LineList& list, std::string_view text);

// The pure halves of load and save, for tests and tools that work in memory.
LineList parseLines(std::string_view fileBytes);
std::string formatLines(const LineList& list);
