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

// Each test runs in a process of its own, the two builds' at the same time:
// names in the shared temporary folder carry the build and the test.
std::string testStem() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
#ifdef _WIN32
  const std::string build = "render_windows_";
#else
  const std::string build = "render_posix_";
#endif
  return build + test->test_suite_name() + "_" + test->name() + "_";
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
  static int runs = 0;
  const std::filesystem::path base = std::filesystem::path(::testing::TempDir()) / (testStem() + "run_" + std::to_string(++runs));
  const std::string outName = base.string() + ".out", errName = base.string() + ".err";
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
  std::filesystem::remove(outName);
  std::filesystem::remove(errName);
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
