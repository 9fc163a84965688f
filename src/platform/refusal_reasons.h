#pragma once
// Why the run leaves a file alone, in the same words and of the same error
// class on every system: the link and name refusals deny access, the other
// two are of class Other. The system's own code beside each differs and
// stays with its implementation.

namespace platform::reason {

inline constexpr const char* kLinkLeadsOutside = "Symbolic link leads outside the folder";
inline constexpr const char* kLinkToAnotherKind = "Symbolic link leads to a file of another kind";
inline constexpr const char* kNameLeadsOutside = "Name leads outside the folder";
inline constexpr const char* kNotRegularFile = "Not a regular file";
inline constexpr const char* kChangedSinceRead = "File changed since it was read";
// Windows build only: a lookup found the file under another spelling of its
// name, or the name the folder holds cannot be spelt in Windows' characters.
inline constexpr const char* kNameOfAnotherFile = "Name leads to a file of another name";
inline constexpr const char* kNameNotUtf8 = "File name is not valid UTF-8";
inline constexpr const char* kNotTheStartFolder =
    "Not the folder the program was started in (a start folder whose path is too long cannot be the working folder)";

}  // namespace platform::reason
