// Saving from pieces on Windows: joined into one buffer and written through
// the single-buffer save, until the layer writes the pieces one by one.

#include "platform/file_system.h"

namespace platform {

std::optional<SaveFailure> replaceFileContents(const std::string& name, std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string bytes;
  bytes.reserve(size);
  for (const std::string_view piece : pieces) bytes += piece;
  return replaceFileContents(name, std::string_view(bytes));
}

}  // namespace platform
