// The terminal key decoder on any bytes: it never reads past what it was
// given, every key is one character code or 0 and a BIOS code, and once the
// input has gone quiet every call uses up at least one byte, so the reading
// loop always gets through its bytes.

#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "platform/vt_keys.h"

namespace {

void checkKey(const platform::KeyDecode& key, std::size_t available) {
  fuzz::require(key.consumed <= available);
  if (key.codes.size() == 1) {
    fuzz::require(key.codes[0] >= 0 && key.codes[0] <= 255);
  } else if (key.codes.size() == 2) {
    fuzz::require(key.codes[0] == 0 && key.codes[1] > 0 && key.codes[1] <= 255);
  } else {
    fuzz::require(key.codes.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view pending(reinterpret_cast<const char*>(data), size);
  while (!pending.empty()) {
    const platform::KeyDecode waiting = platform::decodeVtKey(pending, false);
    checkKey(waiting, pending.size());
    const platform::KeyDecode key = waiting.consumed > 0 ? waiting : platform::decodeVtKey(pending, true);
    checkKey(key, pending.size());
    fuzz::require(key.consumed > 0);
    pending.remove_prefix(key.consumed);
  }
  return 0;
}
