// Tests of the per-cell arrays and the elevation reader: which soil arrays
// each infiltration model gets, and the overland output locations with their
// checked rows and columns.
#include <gtest/gtest.h>

#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;

// Builds a 6 x 6 grid with one inactive corner, runs the whole spatial read on it and checks what
// lands in the per-cell arrays. The grid set-up sits in prepare(), apart from SetUp, so that a
// test can swap in a new state and build the same grid again. A test adds its cards and files
// between prepare() and run().
class cell_arrays_test : public spatial_fixture {
 protected:
  void SetUp() override {
    spatial_fixture::SetUp();
    prepare();
  }
  void prepare() {
    make_grid({"011111", "111111", "111111", "111111", "111111", "111111"});
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
  }
};

TEST_F(cell_arrays_test, elevations_reach_the_cells_in_cell_order) {
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  // The fixture writes 100 + 6 - r for zero-based row r, so row 1 holds 106 and row 6 holds 101.
  // The inactive corner takes no number: row 1 has cells 1 to 5, and row 2 starts with cell 6.
  EXPECT_DOUBLE_EQ(s->ground_elev[1], 106.0);   // row 1, column 2
  EXPECT_DOUBLE_EQ(s->ground_elev[6], 105.0);   // row 2, column 1
  EXPECT_DOUBLE_EQ(s->ground_elev[35], 101.0);  // row 6, column 6
  EXPECT_EQ(s->outlet_cell, 35);
}

TEST_F(cell_arrays_test, soil_arrays_follow_the_infiltration_model) {
  run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->theta_init, nullptr);
  EXPECT_EQ(s->soiltype, nullptr);
  EXPECT_NE(s->ov_depth, nullptr);
  EXPECT_NE(s->rightcon, nullptr);
}

TEST_F(cell_arrays_test, depth_locations_are_read_and_checked) {
  struct location_case {
    const char *text;
    const char *message;
  };
  // Row 1, column 1 is inside the grid but inactive, hence its own message. The last text
  // announces two locations and gives one.
  const location_case cases[] = {
      {"2\n3 4 \n5 6 \n", nullptr},
      {"1\n7 1\n", "row 7, column 1 in file depths.dat lies outside the 6 x 6 grid"},
      {"1\n1 1\n", "row 1, column 1 in file depths.dat is not a cell of the watershed"},
      {"2\n3 4\n", "End of file reached in file depths.dat, exiting\n"},
  };
  for (const location_case &c : cases) {
    SCOPED_TRACE(c.text);
    // The grid belongs to the state, so it is rebuilt before the file is opened.
    s = std::make_unique<model_state>();
    global_error = error_record{};
    prepare();
    s->run_params.overland_depths_given = 1;
    open_text(s->overland_depth_location_file, "depths.dat", c.text);
    const std::string out = run();
    if (c.message == nullptr) {
      ASSERT_EQ(global_error.error_flag, 0);
      ASSERT_EQ(s->num_depth_locations, 2);
      EXPECT_EQ(s->overland_depth_row[1], 3);
      EXPECT_EQ(s->overland_depth_row[2], 5);
      EXPECT_EQ(s->overland_depth_col[1], 4);
      EXPECT_EQ(s->overland_depth_col[2], 6);
      // Locations count from 1; the slots on either side stay zero.
      EXPECT_EQ(s->overland_depth_row[0], 0);
      EXPECT_EQ(s->overland_depth_row[3], 0);
      continue;
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(global_error.error_flag, 0);
  }
}

}  // namespace
