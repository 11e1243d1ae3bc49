// Tests of the cell connectivity, the dike low-spot checks and the slopes on
// a small grid with holes built in code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"
#include "model/model_state.h"

namespace {

// Numbers the active cells of a small grid, links them to their neighbours with
// build_cell_connectivity, and checks the links, the low spots on dikes and the slopes. make_grid
// comes first in a test because it allocates the mask and the arrays that the later steps fill or
// read. The slope tests then set elevations and build the links before they call
// compute_cell_slopes. check_spot runs the connectivity step on the same state again, with one low
// spot and a cleared error record.
class cell_connectivity_test : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s = std::make_unique<model_state>();

  // Grid of rows like "110" ('1' active), cells numbered row by row, the
  // arrays the steps read allocated, cells of 10 m.
  void make_grid(const std::vector<std::string> &rows) {
    s->grid_rows = s->mask_rows = static_cast<int>(rows.size());
    s->grid_cols = s->mask_cols = static_cast<int>(rows[0].size());
    s->map_rows = s->grid_rows;
    s->map_cols = s->grid_cols;
    s->cell_size = 10.0;
    // One larger than the grid each way because rows and columns count from 1. The loop below
    // writes active positions only, so inactive ones rely on reading as zero from the allocation.
    alloc_int_matrix_named(&s->mask, s->mask_rows + 1, s->mask_cols + 1, "mask");
    for (int r = 1; r <= s->grid_rows; r++)
      for (int c = 1; c <= s->grid_cols; c++)
        if (rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] == '1')
          s->mask[r][c] = ++s->num_cells;
    const int n = s->num_cells;
    for (int **v : {&s->rightcon, &s->belowcon, &s->leftcon, &s->abovecon, &s->dike_mask})
      alloc_ivector_named(v, n, "test");
    for (double **v : {&s->ground_elev, &s->ov_slope_x, &s->ov_slope_y})
      alloc_vector_named(v, n, "test");
  }

  // One low spot over the run's dike map; gives the console text.
  std::string check_spot(int row, int col, int direction, double fraction, double elevation) {
    s->dike_map_on = s->lowspot_file_on = 1;
    s->num_low_spots = 1;
    // The list grows only while its count is 0, so that repeated calls on one state can overwrite
    // record 1 instead of adding records.
    if (s->low_spots.count == 0) s->low_spots.grow(1);
    s->low_spots[1] = low_spot_record{row, col, direction, fraction, elevation, 5.0};
    // Without this reset, a refusal in one case would still show in the flag of the next.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    build_cell_connectivity(*s);
    return testing::internal::GetCapturedStdout();
  }
};

// Numbered row by row this gives cells 1 2 in row 1, 3 4 5 in row 2 and 6 7 in row 3, with holes
// at the top right and bottom left.
const std::vector<std::string> holes = {"110", "111", "011"};

TEST_F(cell_connectivity_test, neighbours_are_zero_at_edges_and_holes) {
  make_grid(holes);
  testing::internal::CaptureStdout();
  build_cell_connectivity(*s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "building cell to cell connectivity information\n");
  struct row {
    int cell, right, below, left, above;
  };
  // Cell 2, for example, has the hole on its right (0), cell 4 below, cell 1 on its left and the
  // grid edge above (0). Cell 3 has the other hole below it.
  const std::vector<row> expected = {{1, 2, 3, 0, 0}, {2, 0, 4, 1, 0}, {3, 4, 0, 0, 1},
                                     {4, 5, 6, 3, 2}, {5, 0, 7, 4, 0}, {6, 7, 0, 0, 4},
                                     {7, 0, 0, 6, 5}};
  ASSERT_EQ(s->num_cells, 7);
  for (const row &e : expected) {
    SCOPED_TRACE("cell " + std::to_string(e.cell));
    EXPECT_EQ(s->rightcon[e.cell], e.right);
    EXPECT_EQ(s->belowcon[e.cell], e.below);
    EXPECT_EQ(s->leftcon[e.cell], e.left);
    EXPECT_EQ(s->abovecon[e.cell], e.above);
  }
  EXPECT_EQ(global_error.error_flag, 0);
  // No low-spot file: nothing examined, no flags made.
  EXPECT_EQ(s->low_spot_flow_cell, nullptr);
}

TEST_F(cell_connectivity_test, full_grid_centre_cell_sees_all_four) {
  make_grid({"111", "111", "111"});
  s->super_quiet = 1;
  build_cell_connectivity(*s);
  EXPECT_EQ(s->rightcon[5], 6);
  EXPECT_EQ(s->leftcon[5], 4);
  EXPECT_EQ(s->belowcon[5], 8);
  EXPECT_EQ(s->abovecon[5], 2);
  EXPECT_EQ(s->leftcon[1], 0);
  EXPECT_EQ(s->abovecon[1], 0);
}

TEST_F(cell_connectivity_test, slopes_towards_right_and_lower_neighbours) {
  make_grid(holes);
  // The leading 0.0 fills the unused slot 0, so that the index equals the cell number.
  const double z[] = {0.0, 12.0, 11.5, 11.0, 10.8, 10.0, 9.6, 9.0};
  for (int i = 1; i <= 7; i++) s->ground_elev[i] = z[i];
  s->super_quiet = 1;
  build_cell_connectivity(*s);
  compute_cell_slopes(*s);
  // Cells 2, 5 and 7 end their rows and take the x-slope of the cell before;
  // cells 3, 6 and 7 have no lower neighbour and take the y-slope of the cell above.
  const double sx[] = {0.0, 0.05, 0.05, 0.02, 0.08, 0.08, 0.06, 0.06};
  const double sy[] = {0.0, 0.1, 0.07, 0.1, 0.12, 0.1, 0.12, 0.1};
  for (int i = 1; i <= 7; i++) {
    SCOPED_TRACE("cell " + std::to_string(i));
    EXPECT_NEAR(s->ov_slope_x[i], sx[i], 1e-12);
    EXPECT_NEAR(s->ov_slope_y[i], sy[i], 1e-12);
  }
}

TEST_F(cell_connectivity_test, cell_below_without_lower_neighbour_shares_the_slope) {
  make_grid({"1", "1"});
  s->ground_elev[1] = 10.0;
  s->ground_elev[2] = 9.0;
  s->super_quiet = 1;
  build_cell_connectivity(*s);
  compute_cell_slopes(*s);
  // The drop is (10 - 9) / 10 = 0.1; cell 2 ends the column and repeats it.
  EXPECT_DOUBLE_EQ(s->ov_slope_y[1], 0.1);
  EXPECT_DOUBLE_EQ(s->ov_slope_y[2], 0.1);
}

TEST_F(cell_connectivity_test, low_spots_pass_or_stop_with_their_message) {
  struct spot_case {
    const char *what;
    int direction;
    double fraction;
    double elevation;
    int right_dike;  // dike bits of cell 2, right of cell 1
    bool passes;
    std::vector<std::string> lines;
  };
  // The spot sits in cell 1, whose ground is at 12.0 m. The first case passes with both limits met
  // exactly: a fraction of 1.5 and an elevation equal to the ground. The refused cases step over a
  // limit (1.51, 11.9), name a side that cannot be used, or change the dike bits of cell 2 so that
  // the flow runs along the dike.
  const std::vector<spot_case> cases = {
      {"crossing the dike", 2, 1.5, 12.0, 8, true, {}},
      {"fraction above 1.5",
       2,
       1.51,
       12.0,
       8,
       false,
       {"\nThe fraction of the grid-size specified for the lowspot in the grid at\n"
        "row 1 col 1 is unreasonable, with a value of 1.510000.  Acceptable\n"
        " values range from 0.0 to 1.5.  Change the value.  Program terminated.\n"}},
      {"direction 3",
       3,
       1.0,
       12.0,
       8,
       false,
       {"\nThe low spot flow direction specified in row 1 col 1 in the file spots.txt\n",
        "Edit your lowspot file and try again.  Program terminated.\n"}},
      {"no cell above",
       1,
       1.0,
       12.0,
       8,
       false,
       {"\nYou have specified a low spot on the top boundary of the grid\n"
        "cell at row 1 col 1.  Either the side you have specified is not on\n"}},
      {"below the cell",
       2,
       1.0,
       11.9,
       8,
       false,
       {"elevation of the grid cell, which is 12.000000 m.  This situation is impossible.\n",
        "Dike / low spot on right side of cell\nProgram terminated\n"}},
      {"along the dike",
       2,
       1.0,
       12.0,
       1,
       false,
       {"\nThe low spot you have specified in the grid at row 1  col 1 does not\n"
        "cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n"
        "at this low spot across the right boundary of the cell, while the dike\n"
        "is running in a different direction than along the right side of the cell.\n"
        "Program terminated.\n"}},
  };
  make_grid(holes);
  s->super_quiet = 1;
  copy_text(s->lowspot_file_path, "spots.txt");
  s->ground_elev[1] = 12.0;
  s->ground_elev[2] = 11.5;
  // Cell 1 needs a dike of its own, or the spots would stop with the message that no dike is
  // adjacent, as in the next test.
  s->dike_mask[1] = 2;
  for (const spot_case &c : cases) {
    SCOPED_TRACE(c.what);
    s->dike_mask[2] = c.right_dike;
    const std::string out = check_spot(1, 1, c.direction, c.fraction, c.elevation);
    EXPECT_EQ(global_error.error_flag, c.passes ? 0 : 1);
    for (const std::string &line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(s->low_spots[1].flow, 0.0);
  }
  // These flags stay null without a low-spot file, as the first test shows; here spots have been
  // examined.
  EXPECT_NE(s->low_spot_flow_cell, nullptr);
}

TEST_F(cell_connectivity_test, low_spot_on_a_cell_without_dike_stops) {
  make_grid(holes);
  s->super_quiet = 1;
  // Direction 2 and fraction 1.0 are acceptable values and 20.0 is well above the ground, which
  // this test leaves unset, so the missing dike is what stops the run.
  const std::string out = check_spot(1, 1, 2, 1.0, 20.0);
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_NE(out.find("\nYou have specified an overland flow dike in row 1 col 1\n"
                     "There is no dike adjacent to this grid cell.  Program stopped.\n"),
            std::string::npos)
      << out;
}

}  // namespace
