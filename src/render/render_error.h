#pragma once
// Why a map cannot be drawn, in words for the person who made it.

#include <string>

struct RenderError {
  std::string message;
};
