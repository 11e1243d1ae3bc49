// Program-wide run context: the start state of global_run_control, and the
// key wait that never blocks without a terminal.
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "test_support.h"

namespace {

// Every processor, unless OMP_NUM_THREADS allows fewer; a value that is no
// positive whole number allows all.
TEST(run_control_test, StartStateUsesEveryProcessorTheEnvironmentAllows) {
  const char *saved = std::getenv("OMP_NUM_THREADS");
  const std::string kept = saved != nullptr ? saved : "";
  const int procs = omp_get_num_procs();
  struct allowance_case {
    const char *value;  // null: unset
    int threads;
  } cases[] = {{nullptr, procs},  {"1", 1},      {"2,1", std::min(2, procs)},
               {"100000", procs}, {"0", procs},  {"-3", procs},
               {"two", procs},    {"3x", procs}, {" 2", std::min(2, procs)}};
  for (const allowance_case &c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    if (c.value != nullptr)
      setenv("OMP_NUM_THREADS", c.value, 1);
    else
      unsetenv("OMP_NUM_THREADS");
    global_run_control.process_index = 5;
    global_run_control.sampling_process_count = 9;
    run_control_init();
    EXPECT_EQ(global_run_control.thread_count, c.threads);
    EXPECT_EQ(omp_get_max_threads(), c.threads);
    EXPECT_EQ(global_run_control.process_index, 0);
    EXPECT_EQ(global_run_control.group_index, 0);
    EXPECT_EQ(global_run_control.results_merge_off, 0);
    EXPECT_EQ(global_run_control.partition_process_count, 1);
    EXPECT_EQ(global_run_control.sampling_process_count, 1);
  }
  if (saved != nullptr)
    setenv("OMP_NUM_THREADS", kept.c_str(), 1);
  else
    unsetenv("OMP_NUM_THREADS");
  run_control_init();
}

// With a pipe on standard input the wait returns at once and reads nothing.
TEST(run_control_test, KeyWaitNeedsATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  close(fds[1]);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  std::clearerr(stdin);
  wait_for_key();
  const int next = std::getchar();
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::clearerr(stdin);
  EXPECT_EQ(next, 'k');
}

}  // namespace
