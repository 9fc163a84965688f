#pragma once
// For the LD_PRELOAD helpers: whether a path or an open descriptor names the
// file with a given base name.

#include <unistd.h>

#include <cstdio>
#include <cstring>

inline bool baseNameIs(const char* path, const char* name) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

inline bool descriptorNames(int fd, const char* name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return baseNameIs(path, name);
}
