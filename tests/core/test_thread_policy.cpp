// Team sizes that fit a loop's work: one thread below the work of two, one
// more per share of work up to the run's thread count, and the override the
// tests use to run small grids on several threads.
#include <gtest/gtest.h>
#include <omp.h>

#include "core/core.h"

namespace {

class thread_policy_test : public ::testing::Test {
 protected:
  void TearDown() override {
    loop_grain_override = 0;
    omp_set_num_threads(threads_);
  }
  const int threads_ = omp_get_max_threads();
};

TEST_F(thread_policy_test, ALoopTakesAThreadPerShareOfWorkUpToTheRunsCount) {
  omp_set_num_threads(8);
  struct row {
    long items, per_thread;
    int threads;
  };
  const row rows[] = {{0, 100, 1},        {99, 100, 1},  {199, 100, 1},
                      {200, 100, 2},      {799, 100, 7}, {800, 100, 8},
                      {10000000, 100, 8}, {5, 0, 8}};  // no least share: every thread
  for (const row &r : rows)
    EXPECT_EQ(loop_threads(r.items, r.per_thread), r.threads) << r.items << " / " << r.per_thread;
}

TEST_F(thread_policy_test, TheOverrideReplacesEveryLoopsShare) {
  omp_set_num_threads(4);
  loop_grain_override = 10;
  EXPECT_EQ(loop_threads(25, 100000), 2);
  EXPECT_EQ(loop_threads(1000, 100000), 4);
  loop_grain_override = 0;
  EXPECT_EQ(loop_threads(1000, 100000), 1);
}

}  // namespace
