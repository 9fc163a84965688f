#pragma once
// Runs a program from the test's working folder (CTest starts the tests in
// the folder of bermifier-render) and reads back what it wrote.

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/text_helpers.h"

namespace render_test {

struct ProgramRun {
  int status = -1;
  std::string out;  // bytes as written
  std::string err;  // line ends as "\n"
};

// A fresh folder for one test's files.
std::filesystem::path scratchFolder();

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// program is looked up as a shell would; the arguments are passed unchanged.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// The picture program of this build, as runProgram takes it.
std::string renderProgram();

}  // namespace render_test
