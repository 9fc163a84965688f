#include "platform/memory.h"

namespace platform {

// The process heap keeps freed blocks for reuse already.
void keepFreedMemory() {}

}  // namespace platform
