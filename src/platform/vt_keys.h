#pragma once
// Terminal key decoding: bytes from a raw-mode terminal (VT/xterm escape
// sequences) become the codes readKey gives.

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

struct KeyDecode {
  std::size_t consumed = 0;   // bytes used from the front of the input
  std::vector<int> codes;     // one character code, or 0 and a PC BIOS code; empty for an ignored sequence
};

// Decodes the first key of `pending`. When the bytes may be the start of a
// longer sequence and `inputIdle` is false, consumed is 0: wait for more.
// With `inputIdle` true, a lone ESC is the Escape key (27).
KeyDecode decodeVtKey(std::string_view pending, bool inputIdle);

}  // namespace platform
