// Tests of the overland surface inputs: roughness from its three sources and
// its refusals, retention in metres, the overland boundary without its table,
// overland lake volumes, low spots on inactive cells and snow roughness.
#include <gtest/gtest.h>

#include <string>

#include "spatial_fixture.h"

namespace {

using spatial_test::spatial_fixture;

// Gives each test a grid of five cells: 1 and 2 in row 1, whose third column is inactive, and 3 to
// 5 in row 2. The base set-up runs first, and a test may call make_grid again for another shape.
class overland_inputs_test : public spatial_fixture {
 protected:
  void SetUp() override {
    spatial_fixture::SetUp();
    make_grid({"110", "111"});
  }
};

TEST_F(overland_inputs_test, roughness_sources_give_the_same_cell_values) {
  // Roughness may come from one uniform number, a map file or the mapping table. Whichever is
  // used, every cell must end with the same value.
  enum source { from_uniform, from_map, from_table };
  for (source from : {from_uniform, from_map, from_table}) {
    SCOPED_TRACE(static_cast<int>(from));
    // State, error record and grid are all renewed so that no source set in one pass is still
    // present in the next. The grid comes last because it belongs to the new state.
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"110", "111"});
    if (from == from_uniform) {
      s->run_params.manning_n_given = 1;
      s->run_params.manning_n = 0.035;
    } else if (from == from_map) {
      s->run_params.roughness_given = 1;
      open_map(s->roughness_file, s->run_params.roughness, "rough.asc", uniform_values("0.035"));
    } else {
      make_mapping_table(table("ROUGHNESS", "0.035"));
    }
    run();
    // Asserted before the loop, since the cell arrays are worth reading only after a run without
    // error.
    ASSERT_EQ(global_error.error_flag, 0);
    for (int i = 1; i <= s->num_cells; i++) {
      EXPECT_DOUBLE_EQ(s->dist_rough[i], 0.035);
      // None of the three sources supplies an exponent, so it stays 0.
      EXPECT_DOUBLE_EQ(s->roughness_exp[i], 0.0);
    }
  }
}

TEST_F(overland_inputs_test, roughness_exponent_comes_only_with_the_table) {
  // The exponent has a table of its own beside ROUGHNESS; without it the value would be 0, as in
  // the test above.
  make_mapping_table(table("ROUGHNESS", "0.035") + table("ROUGH_EXP", "2.5"));
  const std::string out = run();
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_NE(out.find("reading roughness_exp table and map from master table file\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(s->roughness_exp[5], 2.5);
}

// With neither map nor table the reader falls back on the uniform value, which was never set. The
// message therefore shows 0.000000.
TEST_F(overland_inputs_test, no_roughness_source_is_refused) {
  const std::string out = run();
  EXPECT_NE(out.find("\nInvalid spatially uniform overland flow Manning n value=0.000000\n"
                     "TOLVA exiting.\n"),
            std::string::npos);
  EXPECT_NE(global_error.error_flag, 0);
}

TEST_F(overland_inputs_test, zero_roughness_in_a_cell_is_refused) {
  s->run_params.roughness_given = 1;
  // Two zeros stand in this map. The one in row 1, column 3 lies on the inactive cell and is
  // passed over; the one in row 2, column 2 is cell 4 and is the one named.
  open_map(s->roughness_file, s->run_params.roughness, "rough.asc", "0.03 0.03 0\n0.03 0 0.03\n");
  const std::string out = run();
  EXPECT_NE(out.find("Overland Manning n=0 at grid cell 4.  Program terminating.\n"),
            std::string::npos);
  EXPECT_NE(global_error.error_flag, 0);
}

TEST_F(overland_inputs_test, retention_is_stored_in_metres) {
  struct retention_case {
    bool map;
    bool uniform;
    double expected;
  };
  // The map and the uniform value are both given as 5 and stored as 0.005, a division by 1000.
  // With neither, retention is 0 and the run goes on, unlike a missing roughness.
  for (const retention_case &c :
       {retention_case{true, false, 0.005}, retention_case{false, true, 0.005},
        retention_case{false, false, 0.0}}) {
    s = std::make_unique<model_state>();
    global_error = error_record{};
    make_grid({"110", "111"});
    // Every case needs a valid roughness, or the run would be refused for that and say nothing
    // about retention.
    s->run_params.manning_n_given = 1;
    s->run_params.manning_n = 0.05;
    if (c.map) {
      s->run_params.reten_depth_given = 1;
      open_map(s->reten_depth_file, s->run_params.reten_depth, "reten.asc", uniform_values("5"));
    }
    if (c.uniform) {
      s->run_params.retention_given = 1;
      s->run_params.retention = 5.0;
    }
    run();
    ASSERT_EQ(global_error.error_flag, 0);
    EXPECT_DOUBLE_EQ(s->retent_dep[3], c.expected);
  }
}

TEST_F(overland_inputs_test, overland_boundary_without_its_table_leaves_code_84) {
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  // Switches the boundary on while no mapping table is made, so its table cannot be found.
  s->ov_boundary_on = 1;
  run();
  // Set but not reported: the remaining readers still ran.
  EXPECT_EQ(global_error.code, 84);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_DOUBLE_EQ(s->dist_rough[1], 0.05);
}

TEST_F(overland_inputs_test, overland_lake_volume_comes_from_its_cells) {
  make_grid({"11"});
  tolva_test::write_file("elev.asc", map_of("100.0 100.5\n"));
  // The elevations were rewritten under the open file, so it is closed and opened again for the
  // run to read the new heights.
  s->elevation_file.close();
  ASSERT_TRUE(s->elevation_file.open("elev.asc", "r"));
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  s->olake_on = 1;
  open_map(s->olake_map_file, s->run_params.overland_lake_map, "lakes.asc", "1 1\n");
  // The lake record gives lake 1 the level 101.0, above both cell elevations.
  open_text(s->olake_data_file, "lakes.dat", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 101.0 0\n");
  const std::string out = run();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  ASSERT_EQ(s->num_olakes, 1);
  EXPECT_EQ(s->olake_records[1].cell_count, 2);
  // The level 101.0 stands 1.0 over the cell at 100.0 and 0.5 over the one at 100.5. The depths
  // sum to 1.5, which over cells of 100 square metres makes 150.
  EXPECT_DOUBLE_EQ(s->olake_records[1].volume, 150.0);
}

TEST_F(overland_inputs_test, low_spot_on_an_inactive_cell_names_the_file) {
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  s->run_params.dike_map_given = 1;
  copy_text(s->run_params.dike_map, "dikes.asc");
  tolva_test::write_file("dikes.asc", map_of(uniform_values("0")));
  s->run_params.lowspot_file_given = 1;
  copy_text(s->run_params.lowspot_file, "spots.dat");
  // Row 1, column 3 is inside the map but is the one inactive cell of the grid, so a check of the
  // map limits alone would not catch it.
  tolva_test::write_file("spots.dat", "LOWSPOT\nSPOT 1 3 2 0.5 100.0\n");
  const std::string out = run();
  EXPECT_NE(out.find("row 1, column 3 in file spots.dat is not a cell of the watershed"),
            std::string::npos)
      << out;
  EXPECT_NE(global_error.error_flag, 0);
}

TEST_F(overland_inputs_test, snow_roughness_with_darcy_is_switched_off) {
  s->run_params.manning_n_given = 1;
  s->run_params.manning_n = 0.05;
  // Both snow options are set on purpose: Darcy flow wins, the Manning switch is cleared with a
  // message, and the run is not stopped.
  s->snow_roughness_on = 1;
  s->snow_darcy_on = 1;
  const std::string out = run();
  EXPECT_NE(out.find("Both manning and darcy flow are turned on for when snow is present \n"
                     "Turning off manning flow for when snow is present.  Darcy still turned on. "
                     "\n"),
            std::string::npos);
  EXPECT_EQ(s->snow_roughness_on, 0);
  // With the switch cleared, the copy of the roughness is not allocated.
  EXPECT_EQ(s->dist_rough_copy, nullptr);
}

}  // namespace
