#pragma once
// Colours of the picture: low ground green, rising through yellow, ochre and
// rose-brown to grey rock and snow. Every elevation colour is light enough
// that the dark embankment and stale strokes keep 3:1 against it, and black
// text 4.5:1, also as the common colour-vision deficiencies see them.

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 16> kElevationColours{
    "#349d71", "#38a75d", "#42af46", "#69b344", "#8bb83d", "#acba36", "#caba2b", "#deb744",
    "#e1ac52", "#dea265", "#da966a", "#d08e72", "#c6a195", "#c4bab4", "#ced2d5", "#eeeeee",
};

// A dark crimson: against the lightest and the darkest ground alike.
inline constexpr std::string_view kEmbankmentColour = "#5c000d";
inline constexpr std::string_view kBackgroundColour = "#ffffff";
// Hexes whose section differs from the computed codes: a dark indigo, far in
// hue from the embankments and dark against every elevation.
inline constexpr std::string_view kStaleColour = "#221173";
