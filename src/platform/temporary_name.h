#pragma once
// The names of the program's own temporaries, and who made one: a run
// removes those that runs no longer running left behind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A POSIX process is named by its process ID; a Windows one (under Wine its
// ID is Wine's own, unrelated to the host's) by "w", its ID and the time it
// started, as Windows and Wine soon give a gone process's ID to another.
struct TemporaryMaker {
  bool windowsProcess = false;
  std::uint64_t process = 0;
  std::uint64_t started = 0;  // Windows: the process's creation time
};

// ".bermifier-" followed by the maker and "-": a count and ".tmp" follow.
std::string temporaryNamePrefix(const TemporaryMaker& maker);

// The maker of a temporary named `name` (".bermifier-<maker>-<count>.tmp"),
// none when the name is anything else.
std::optional<TemporaryMaker> temporaryMaker(std::string_view name);

}  // namespace platform
