#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "fixtures/temp_folder.h"

namespace render_test {

namespace {

// For the shell that std::system hands the command to.
std::string quoted(const std::string& text) {
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
#endif
}

}  // namespace

std::filesystem::path scratchFolder() {
  // Each removed with everything in it when the test program ends.
  static std::vector<std::unique_ptr<TempFolder>> made;
  made.push_back(std::make_unique<TempFolder>());
  return made.back()->path();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const TempFolder streams;
  const std::string outName = (streams.path() / "out").string(), errName = (streams.path() / "err").string();
  std::string command = quoted(program);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " >" + quoted(outName) + " 2>" + quoted(errName);
#ifdef _WIN32
  // cmd drops the outer pair of quotes of a command that starts with one.
  command = "\"" + command + "\"";
#endif
  const int raw = std::system(command.c_str());
  ProgramRun run;
#ifdef _WIN32
  run.status = raw;
#else
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
  run.out = readFile(outName);
  run.err = withLfLineEnds(readFile(errName));
  return run;
}

std::string renderProgram() {
#ifdef _WIN32
  return ".\\" BERMIFIER_RENDER_PROGRAM;
#else
  return "./" BERMIFIER_RENDER_PROGRAM;
#endif
}

}  // namespace render_test
