#pragma once
// The one temporary file a run writes at any time (a save's or a backup's),
// known to the code that ends a run from outside, which removes it first.
// For the implementations of the platform layer only.

namespace platform {

// Removes the temporary in hand, if there is one. Safe in a signal handler
// and from another thread.
void removeHeldTemporary();

}  // namespace platform
