#pragma once
// Why the run leaves a file alone, in the same words on every system; the
// system's own code beside each differs and stays with its implementation.

namespace platform::reason {

inline constexpr const char* kLinkLeadsOutside = "Symbolic link leads outside the folder";
inline constexpr const char* kLinkToAnotherKind = "Symbolic link leads to a file of another kind";
inline constexpr const char* kNameLeadsOutside = "Name leads outside the folder";
inline constexpr const char* kNotRegularFile = "Not a regular file";
inline constexpr const char* kChangedSinceRead = "File changed since it was read";
inline constexpr const char* kNotTheStartFolder =
    "Not the folder the program was started in (a start folder whose path is too long cannot be the working folder)";

}  // namespace platform::reason
