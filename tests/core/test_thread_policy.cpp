// Team sizes that fit a loop's work: one thread below the work of two, one
// more per share of work up to the run's thread count, and the override the
// tests use to run small grids on several threads; the wait policy chosen
// from the processes the system runs.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "test_support.h"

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

TEST(wait_policy_test, WaitingThreadsPollOnlyWhereAtMostOneOtherProcessRuns) {
  struct row {
    int others;
    const char *name, *value;
  };
  const row rows[] = {{0, "GOMP_SPINCOUNT", "10000"},
                      {1, "GOMP_SPINCOUNT", "10000"},
                      {2, "OMP_WAIT_POLICY", "PASSIVE"},
                      {4, "OMP_WAIT_POLICY", "PASSIVE"},
                      {64, "OMP_WAIT_POLICY", "PASSIVE"},
                      {-1, "OMP_WAIT_POLICY", "PASSIVE"}};  // not known: as on a busy machine
  for (const row &r : rows) {
    const wait_setting w = wait_setting_for(r.others);
    EXPECT_STREQ(w.name, r.name) << r.others;
    EXPECT_STREQ(w.value, r.value) << r.others;
  }
}

class running_processes_test : public tolva_test::temp_dir_test {};

TEST_F(running_processes_test, TheCountComesFromItsLineAfterLinesLongerThanTheBuffer) {
  // The interrupt line of a large machine runs to thousands of characters.
  std::string intr = "intr 123456";
  for (int i = 0; i < 2000; i++) intr += " 0";
  tolva_test::write_file("stat", "cpu  1 2 3 4 5 6 7 0 0 0\n" + intr +
                                     "\nctxt 99\nprocs_running 7\n" + "procs_blocked 0\n");
  EXPECT_EQ(running_processes("stat"), 7);
  tolva_test::write_file("short", intr + "\nprocs_blocked 3\n");
  EXPECT_EQ(running_processes("short"), -1);
  tolva_test::write_file("none", "procs_running 0\n");
  EXPECT_EQ(running_processes("none"), -1);
  EXPECT_EQ(running_processes("missing"), -1);
}

}  // namespace
