// Program-wide run context: global_run_control (filled before main runs),
// run_control_init, the pause and web-mode flags, last_run_failed and
// wait_for_key.
#include "core/core.h"

#include <cstdio>

#include <omp.h>
#include <unistd.h>

run_control global_run_control{};
int pause_flag = 0;
unsigned char web_mode = 0;
int last_run_failed = 0;

void run_control_init() {
  global_run_control = run_control{};
  global_run_control.thread_count = omp_get_num_procs();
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
