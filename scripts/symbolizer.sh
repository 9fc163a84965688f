# Sourced by the scripts that run the sanitizer build (build/asan): its
# reports name function, file and line through the symbolizer that came with
# the compiler the build found.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/asan/CMakeCache.txt)
symbolizer=$("$compiler" -print-prog-name=llvm-symbolizer 2>/dev/null || true)
if [ -x "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi
