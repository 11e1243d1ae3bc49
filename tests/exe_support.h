// Running the built tolva executable from a test: a shell command line with
// its standard output and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolva_test {

struct exe_result {
  std::string out;  // standard output
  int status;       // exit status, -1 when the program did not exit normally
};

// Runs `command` through the shell in the working folder.
inline exe_result run_shell(const std::string &command) {
  exe_result result{"", -1};
  std::FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

// Why the program cannot run under valgrind here, or nullptr when it can.
inline const char *valgrind_unfit() {
#if defined(__SANITIZE_ADDRESS__)
  return "valgrind does not run sanitized programs";
#elif defined(__AVX512F__)
  // Built for the machine's AVX-512 (the native build): valgrind decodes none of it.
  return "valgrind does not decode AVX-512 instructions";
#else
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) return "no valgrind";
  return nullptr;
#endif
}

// tolva with `args` under valgrind's leak check, its report in `log_file`.
// The OpenMP runtime keeps its thread pool to the process end, which
// valgrind counts as possibly lost; only definite and indirect losses count.
// The wait policy is set, so the program does not start itself again out of
// valgrind's sight.
inline exe_result run_tolva_under_valgrind(const std::string &args, const std::string &log_file) {
  return run_shell(
      "OMP_WAIT_POLICY=PASSIVE valgrind --leak-check=full "
      "--errors-for-leak-kinds=definite,indirect --error-exitcode=1 "
      "--log-file=" +
      log_file + " '" + TOLVA_EXE + "' " + args + " >/dev/null 2>&1");
}

// tolva with `args`; standard error is dropped.
inline exe_result run_tolva(const std::string &args) {
  return run_shell(std::string("'") + TOLVA_EXE + "' " + args + " 2>/dev/null");
}

}  // namespace tolva_test
