#pragma once
// Reading a fuzz input as a few fixed fields and the rest as text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fuzz {

struct Input {
  const std::uint8_t* data;
  std::size_t size;

  // The next bytes as an integer (zero-filled when the input runs out).
  template <typename T>
  T take() {
    T value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data), size}; }
};

// A property that does not hold: libFuzzer keeps the input as a crash.
inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace fuzz
