// Runs one command and records what it cost:
//
//   bench_measure RESULT_FILE [-C FOLDER] -- COMMAND [ARGUMENTS...]
//
// The command runs in FOLDER (default: here) with this program's standard
// streams. RESULT_FILE gets one line: wall seconds, the child's peak resident
// set in KiB (getrusage of the reaped child), its exit status, the number of
// the signal that killed it (0 when it exited), and its CPU seconds, user and
// system together. The exit status of
// bench_measure is 0 whenever the child ran, whatever it returned.
//
// Kept to the C library so that its own footprint, which the kernel carries
// over into the child's peak across exec, stays near a megabyte.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int usage() {
  std::fprintf(stderr, "usage: bench_measure RESULT_FILE [-C FOLDER] -- COMMAND [ARGUMENTS...]\n");
  return 2;
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const char* resultFile = argv[1];
  const char* folder = nullptr;
  int next = 2;
  if (std::strcmp(argv[next], "-C") == 0) {
    if (argc < 6) return usage();
    folder = argv[next + 1];
    next += 2;
  }
  if (std::strcmp(argv[next], "--") != 0 || next + 1 >= argc) return usage();
  char** command = argv + next + 1;

  const double start = now();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "bench_measure: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    if (folder != nullptr && chdir(folder) != 0) {
      std::fprintf(stderr, "bench_measure: cannot enter %s: %s\n", folder, std::strerror(errno));
      _exit(127);
    }
    execvp(command[0], command);
    std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "bench_measure: wait: %s\n", std::strerror(errno));
      return 1;
    }
  }
  const double elapsed = now() - start;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;

  FILE* out = std::fopen(resultFile, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "bench_measure: cannot write %s: %s\n", resultFile, std::strerror(errno));
    return 1;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  std::fprintf(out, "%.6f %ld %d %d %.6f\n", elapsed, static_cast<long>(usage.ru_maxrss), exitStatus, signal, cpu);
  return std::fclose(out) == 0 ? 0 : 1;
}
