// Program-wide run context: the start state of global_run_control, and the
// key wait that never blocks without a terminal.
#include <omp.h>
#include <unistd.h>

#include <cstdio>

#include "core/core.h"
#include "test_support.h"

namespace {

TEST(run_control_test, StartStateUsesEveryProcessor) {
  global_run_control.process_index = 5;
  global_run_control.sampling_process_count = 9;
  run_control_init();
  EXPECT_EQ(global_run_control.thread_count, omp_get_num_procs());
  EXPECT_EQ(omp_get_max_threads(), omp_get_num_procs());
  EXPECT_EQ(global_run_control.process_index, 0);
  EXPECT_EQ(global_run_control.group_index, 0);
  EXPECT_EQ(global_run_control.results_merge_off, 0);
  EXPECT_EQ(global_run_control.partition_process_count, 1);
  EXPECT_EQ(global_run_control.sampling_process_count, 1);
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
