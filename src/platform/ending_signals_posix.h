#pragma once
// The signals that end a run from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE). For the POSIX implementations of the platform layer only.

#include <signal.h>

namespace platform {

// Held back while the file layer names or drops its temporary, so that a
// signal never finds it half-recorded.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace platform
