#pragma once

#include <string>
#include <string_view>
#include <vector>

// The files of `folder` (not its sub-folders) whose whole name matches `mask`
// ignoring letter case, in the listing's order, each as the folder text, a
// backslash and the name. A folder that cannot be listed gives nothing.
std::vector<std::string> scanFolder(std::string_view folder, std::string_view mask);

// "*" matches any run of characters, every other character itself.
bool matchesMask(std::string_view name, std::string_view mask);
