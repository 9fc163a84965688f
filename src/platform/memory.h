#pragma once

namespace platform {

// Keeps memory that the program frees for its own later use instead of
// handing it back to the system at once. Maps of similar size are handled one
// after another; giving their memory back after each and faulting it in again
// for the next costs more than the work done on them.
void keepFreedMemory();

}  // namespace platform
