#pragma once
// Colours of the picture: low ground green, rising through sand and brown to
// grey rock and snow, with embankments in a red that none of them is near.

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 16> kElevationColours{
    "#2d6a4f", "#40916c", "#52a36b", "#74b566", "#95c467", "#b5d16d", "#d2d979", "#ecdf8c",
    "#e6c77a", "#d9ad66", "#c99556", "#b57e4b", "#9c6a44", "#84624f", "#a0928a", "#dcd6d0",
};

inline constexpr std::string_view kEmbankmentColour = "#c1121f";
inline constexpr std::string_view kBackgroundColour = "#ffffff";
// Hexes whose section differs from the computed codes: a blue far from the
// terrain and the embankments.
inline constexpr std::string_view kStaleColour = "#0047ff";
