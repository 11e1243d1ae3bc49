// Tests of the placement of table wells in cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "soil/soil.h"

namespace {

class well_placement_test : public ::testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    alloc_int_matrix_named(&ids, 2, 3, "ids");
    alloc_int_matrix_named(&mask, 3, 4, "mask");
    int cell = 0;
    // Cells are numbered row by row from 1, so [1][2] is cell 2 and [2][3] is cell 6.
    for (int r = 1; r <= 2; r++)
      for (int c = 1; c <= 3; c++) mask[r][c] = ++cell;
    well_table = new well_entry{4, 0, 0.5, 0, 0, 0, nullptr};
  }
  void TearDown() override {
    free_matrix(&ids);
    free_matrix(&mask);
    // Both well lists are globals and would otherwise carry over into the next test.
    well_table_free();
    wells_free();
    global_error = error_record{};
  }
  int **ids = nullptr;
  int **mask = nullptr;
};

TEST_F(well_placement_test, one_id_at_several_cells_gives_several_wells) {
  ids[1][2] = 4;
  ids[2][3] = 4;
  wells_from_index_map(ids, mask, 2, 3);
  // Placement also releases the table, so the placed wells must carry their own rate, as the last
  // checks confirm.
  EXPECT_EQ(well_table, nullptr);
  std::vector<std::vector<int>> placed;
  for (const well_entry *w = placed_wells; w != nullptr; w = w->next)
    placed.push_back({w->id, w->row, w->col});
  // The newest well heads the list, so cell 6 comes before cell 2. A placed well's id is its cell
  // number from the mask, not the table id 4.
  EXPECT_EQ(placed, (std::vector<std::vector<int>>{{6, 2, 3}, {2, 1, 2}}));
  EXPECT_DOUBLE_EQ(placed_wells->rate, 0.5);
  wells_free();
  EXPECT_EQ(placed_wells, nullptr);
}

TEST_F(well_placement_test, an_id_missing_from_the_table_is_reported) {
  ids[2][1] = 9;
  // Capture has to start before the call, since the message goes to standard output.
  testing::internal::CaptureStdout();
  wells_from_index_map(ids, mask, 2, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: A well was found in the index map (cell [2,1]) that \n  was not found in the "
            "well table.\n\n");
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(placed_wells, nullptr);
}

}  // namespace
