#pragma once
// Every interrupted system call is made again: a signal that the run catches
// or that merely stops and continues it must never change its outcome.
// close is the exception: its descriptor is gone whatever it returned.
// For the POSIX implementations of the platform layer only.

#include <cerrno>
#include <type_traits>

namespace platform {

// Makes `call` (a lambda around one system call) until it is not interrupted.
// Failure is -1 for calls that return a number, a null pointer for the
// others; errno is left as the last try set it.
template <typename Call>
auto retryEintr(Call&& call) {
  for (;;) {
    const auto result = call();
    bool failed = false;
    if constexpr (std::is_pointer_v<std::remove_const_t<decltype(result)>>) {
      failed = result == nullptr;
    } else {
      failed = result == -1;
    }
    if (!failed || errno != EINTR) return result;
  }
}

}  // namespace platform
