/*
 * Hands the text to maskedText, which does the masking.
 */
#include "platform/terminal_text.h"

#include "platform/shown_text.h"

namespace platform {

std::string maskControlCharacters(std::string_view text) { return maskedText(text); }

}  // namespace platform
