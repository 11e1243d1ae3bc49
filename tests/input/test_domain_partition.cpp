// Tests of the domain partition: the load partitioner's candidates, splits
// and choice, and the row and column blocks of a grid among P processes,
// which never overlap and cover every row, column and cell once.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "input/input.h"
#include "spatial_fixture.h"

namespace {

// Loads 1..n of a vector given from index 0.
std::vector<int> one_based(const std::vector<int> &loads) {
  // One extra slot keeps index 0 free, since the partitioner counts its units from 1.
  std::vector<int> v(loads.size() + 1, 0);
  for (std::size_t i = 0; i < loads.size(); i++) v[i + 1] = loads[i];
  return v;
}

std::vector<int> split(const std::vector<int> &loads, int processes, int *score = nullptr) {
  // The loads are handed over as a bare pointer, so the vector is a local that lives until the
  // split has been taken.
  const std::vector<int> v = one_based(loads);
  load_partitioner lp(processes);
  lp.setup(std::accumulate(loads.begin(), loads.end(), 0), v.data(),
           static_cast<int>(loads.size()));
  std::vector<int> out(static_cast<std::size_t>(processes) + 1, 0);
  // The result has one slot more than there are processes. Slot 0 is unused, and slots 1 to P
  // receive the number of units in each block.
  const int s = lp.best_split(out.data());
  if (score != nullptr) *score = s;
  return out;
}

TEST(load_partitioner_test, equal_weights_try_five_targets_around_the_mean) {
  const std::vector<int> v = one_based({3, 3, 3, 3, 3, 3});
  load_partitioner lp(3);
  EXPECT_EQ(lp.process_count, 3);
  EXPECT_EQ(lp.candidate_count, 0);
  lp.setup(18, v.data(), 6);
  // The mean is taken per unit, 18 / 6 = 3, and not per process, which would be 6. Two units for
  // each process give loads of 6 6 6, hence the score of 0 below.
  EXPECT_EQ(lp.mean_load, 3);
  EXPECT_EQ(lp.spread, 1);
  EXPECT_EQ(lp.candidate_count, 5);
  std::vector<int> out(4, 0);
  EXPECT_EQ(lp.best_split(out.data()), 0);
  EXPECT_EQ(out, (std::vector<int>{0, 2, 2, 2}));
}

TEST(load_partitioner_test, splits_balance_the_loads) {
  struct split_case {
    std::vector<int> loads;
    int processes;
    std::vector<int> expected;  // units per process 1..P
    int score;
  };
  // The score is the largest block load minus the smallest. In the last case the blocks 3 1 4 1, 5
  // 9 and 2 6 weigh 9, 14 and 8, so it is 14 - 8 = 6. A process without units counts with a load
  // of 0, which gives 7 for two loads of 7 over three processes.
  const std::vector<split_case> cases = {
      {{5, 1, 1, 1, 1, 1}, 2, {1, 5}, 0},
      {{1, 1, 1, 1}, 2, {2, 2}, 0},
      {{4, 0, 0, 4}, 2, {1, 3}, 0},        // empty rows are units of weight 0
      {{2, 2}, 2, {1, 1}, 0},              // as many units as processes
      {{1, 1, 9}, 3, {1, 1, 1}, 8},        // the last block may hold one unit
      {{7, 7}, 3, {0, 1, 1}, 7},           // fewer units than processes
      {{2000000, 2000000}, 2, {1, 1}, 0},  // loads beyond a million
      {{3, 1, 4, 1, 5, 9, 2, 6}, 3, {4, 2, 2}, 6},
  };
  for (const split_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.loads) + " over " + std::to_string(c.processes));
    int score = -1;
    const std::vector<int> out = split(c.loads, c.processes, &score);
    const std::vector<int> got(out.begin() + 1, out.end());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(score, c.score);
    // Every unit must be handed out, including those of weight 0, or a row would end up without an
    // owner.
    EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0), static_cast<int>(c.loads.size()));
  }
}

TEST(load_partitioner_test, target_of_zero_gives_one_unit_each_but_the_last) {
  const std::vector<int> v = one_based({5, 5, 5, 5, 5});
  load_partitioner lp(3);
  lp.setup(25, v.data(), 5);
  // With a target of 0 a block is full after its first unit. The last block takes whatever
  // remains, so five units over three processes split as 1, 1 and 3.
  lp.greedy_split(1, 0);
  const int *row = lp.splits.row(1);
  EXPECT_EQ(row[1], 1);
  EXPECT_EQ(row[2], 1);
  EXPECT_EQ(row[3], 3);
}

TEST(load_partitioner_test, first_of_equal_scores_wins) {
  const std::vector<int> v = one_based({1, 1, 1});
  load_partitioner lp(2);
  lp.setup(3, v.data(), 3);
  // The loop below overwrites five scores and split rows, so there must be that many candidates.
  ASSERT_EQ(lp.candidate_count, 5);
  const int scores[] = {0, 5, 3, 3, 4, 3};
  for (int j = 1; j <= 5; j++) {
    lp.scores[j] = scores[j];
    // Each split row is marked with its own candidate number, so the checks can tell where a row
    // came from after the selection.
    lp.splits.row(j)[1] = j;
  }
  // Candidates 2, 3 and 5 share the lowest score of 3, and the first of them wins. It changes
  // places with candidate 1, so slot 2 then holds the score 5 and the mark 1. Scores and split
  // rows have to move together.
  lp.select_best();
  EXPECT_EQ(lp.scores[1], 3);
  EXPECT_EQ(lp.splits.row(1)[1], 2);
  EXPECT_EQ(lp.scores[2], 5);
  EXPECT_EQ(lp.splits.row(2)[1], 1);
}

class domain_partition_test : public ::testing::Test {
 protected:
  // The partition block is global, so its arrays are released after each test and do not leak into
  // the next one.
  void TearDown() override { free_partition_block(global_partition); }
};

TEST_F(domain_partition_test, blocks_cover_every_row_column_and_cell_once) {
  const std::vector<std::string> pattern = {"0110000", "1111000", "1111110", "0011111",
                                            "0000000", "0001110", "0000011"};
  const int rows = 7, cols = 7;
  int **grid = nullptr;
  alloc_int_matrix_named(&grid, rows + 1, cols + 1, "grid");
  int cells = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++)
      if (pattern[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] == '1')
        grid[r][c] = ++cells;
  // Seven processes is the limit case for this grid, with as many blocks as there are rows and
  // columns. The empty fifth row is in play for every process count.
  for (int processes : {2, 3, 4, 7}) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    std::vector<int> row_owner(rows + 1, 0), col_owner(cols + 1, 0);
    std::vector<int> cell_rows(static_cast<std::size_t>(cells) + 1, 0), cell_cols(cell_rows);
    std::vector<int> row_loads(static_cast<std::size_t>(processes), 0);
    // The processes are played one after another on the same global block, so each setup has to
    // replace the masks of the one before. Adding the masks up then counts the owners: 0 would be
    // a gap and 2 an overlap.
    for (int g = 0; g < processes; g++) {
      partition_block &b = global_partition;
      b.partition_grid = grid;
      b.partition_rows = rows;
      b.partition_cols = cols;
      b.partition_cells = cells;
      setup_domain_partition(b, g, processes);
      for (int r = 1; r <= rows; r++) {
        row_owner[static_cast<std::size_t>(r)] += b.short_row_mask[r];
        // The cell count of a row is added only for the process that owns the row, so the loads of
        // all processes must sum to the 22 cells.
        if (b.short_row_mask[r]) row_loads[static_cast<std::size_t>(g)] += b.row_cell_counts[r];
      }
      for (int c = 1; c <= cols; c++)
        col_owner[static_cast<std::size_t>(c)] += b.short_column_mask[c];
      for (int n = 1; n <= cells; n++) {
        cell_rows[static_cast<std::size_t>(n)] += b.cell_in_row_block[n];
        cell_cols[static_cast<std::size_t>(n)] += b.cell_in_column_block[n];
      }
    }
    for (int r = 1; r <= rows; r++) EXPECT_EQ(row_owner[static_cast<std::size_t>(r)], 1) << r;
    for (int c = 1; c <= cols; c++) EXPECT_EQ(col_owner[static_cast<std::size_t>(c)], 1) << c;
    for (int n = 1; n <= cells; n++) {
      EXPECT_EQ(cell_rows[static_cast<std::size_t>(n)], 1) << n;
      EXPECT_EQ(cell_cols[static_cast<std::size_t>(n)], 1) << n;
    }
    EXPECT_EQ(std::accumulate(row_loads.begin(), row_loads.end(), 0), cells);
    // Cutting one row earlier gives 6 and 16 cells, and one row later 17 and 5, so the cut after
    // row 3 is the most even.
    if (processes == 2) {
      // 22 cells: the best consecutive split of the rows 2 4 6 5 0 3 2 is 12 / 10.
      EXPECT_EQ(row_loads[0], 12);
      EXPECT_EQ(row_loads[1], 10);
    }
  }
  free_matrix(&grid);
}

class single_process_test : public spatial_test::spatial_fixture {};

TEST_F(single_process_test, one_process_leaves_the_partition_block_empty) {
  // The expectations below hold for a run with one process, so the test stops here if the run
  // control says otherwise.
  ASSERT_EQ(global_run_control.partition_process_count, 1);
  make_grid({"11", "11"});
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  // The masks stay null with one process, so code that uses them has to check the process count or
  // the pointer first.
  EXPECT_EQ(global_partition.short_row_mask, nullptr);
  EXPECT_EQ(global_partition.row_cell_counts, nullptr);
  EXPECT_EQ(global_partition.partition_cells, 0);
}

}  // namespace
