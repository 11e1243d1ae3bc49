// Program-wide run context: global_run_control (filled before main runs),
// run_control_init, environment_thread_allowance, the pause and web-mode
// flags, last_run_failed and wait_for_key.
#include "core/core.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <omp.h>
#include <unistd.h>

run_control global_run_control{};
int pause_flag = 0;
unsigned char web_mode = 0;
int last_run_failed = 0;

int environment_thread_allowance() {
  const char *text = std::getenv("OMP_NUM_THREADS");
  if (text == nullptr) return 0;
  // A list ("4,2") gives the outer level first.
  errno = 0;
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || n < 1 || n > INT_MAX) return 0;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' && *end != ',') return 0;
  return static_cast<int>(n);
}

void run_control_init() {
  global_run_control = run_control{};
  // A value that holds no thread count is ignored, as the GNU runtime does;
  // the LLVM runtime reads it at its first call and then fails an assertion
  // of its own, so it must not see it.
  const char *threads = std::getenv("OMP_NUM_THREADS");
  if (threads != nullptr && environment_thread_allowance() == 0) unsetenv("OMP_NUM_THREADS");
  // On a shared or scheduled node the environment says how many threads this
  // process may use; without it every processor.
  const int procs = std::max(1, omp_get_num_procs());
  const int allowance = environment_thread_allowance();
  global_run_control.thread_count = allowance > 0 ? std::min(procs, allowance) : procs;
  omp_set_num_threads(global_run_control.thread_count);
  global_run_control.partition_process_count = 1;
  global_run_control.sampling_process_count = 1;
}

namespace {
// The record is ready before main: every use in this program goes through
// this file, so its initialiser runs before the entry point.
const bool run_control_ready = (run_control_init(), true);
}  // namespace

// A run without a terminal (batch jobs, tests, pipes) must never hang here.
void wait_for_key() {
  if (!isatty(fileno(stdin))) return;
  std::getchar();
}
