// Tests of the initial storages: soil-moisture depths and soil water of the
// redistribution and layered models against the water table, exfiltrating
// cells, aquifer, overland-lake and surface volumes, and the lake below its
// cell that stops the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"
#include "model/model_state.h"

namespace {

// Follows the cell_size of 10 m set in make_state; the expected volumes below are a water depth in
// metres times this area, so the two must change together.
constexpr double area = 100.0;  // m2 of a 10 m cell

class initial_storage_test : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s;

  // n cells of 10 m at ground 100 m; with a soil-moisture account when asked.
  void make_state(int n) {
    // Assigning the new pointer destroys the previous state, so a test that calls this once per
    // case carries no flag or array over from the case before.
    s = std::make_unique<model_state>();
    s->num_cells = n;
    s->cell_size = 10.0;
    // Cells are numbered from 1. The tests set just the entries they need and rely on the rest
    // being zero, such as the lake mask of cells 1 and 2 in the aquifer test.
    for (double **v : {&s->ground_elev, &s->ov_depth, &s->theta_init, &s->soil_porosity, &s->elevgw,
                       &s->bottom_elev, &s->gw_porosity, &s->cum_infil})
      alloc_vector_named(v, n, "test");
    for (int **v : {&s->yes_exfil, &s->soiltype, &s->oland_lake_mask})
      alloc_ivector_named(v, n, "test");
    alloc_matrix_named(n, 4, &s->theta_ml, "theta_ml");
    for (int i = 1; i <= n; i++) s->ground_elev[i] = 100.0;
  }
};

TEST_F(initial_storage_test, green_ampt_layers_default_to_the_soil_moisture_depth) {
  make_state(1);
  s->green_ampt_on = 1;
  s->soil_moist_depth_cm = 40.0;
  // Nonzero beforehand, so that the reset to 0 can be seen.
  s->cum_infil[1] = 0.5;
  init_soil_and_lake_storage(*s);
  EXPECT_DOUBLE_EQ(s->top_layer_depth_cm, 40.0);
  EXPECT_DOUBLE_EQ(s->mixing_layer_depth_cm, 40.0);
  EXPECT_DOUBLE_EQ(s->cum_infil[1], 0.0);
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(initial_storage_test, soil_water_follows_the_model_and_the_water_table) {
  struct soil_case {
    const char *what;
    bool layered;
    // The last unlayered row gives -0.0, which compares equal to 0.0: it passes the `>= 0.0` test
    // below and puts the table at 100 m, level with the ground.
    double table_below;  // water table below the ground, m; < 0 none
    double depth;        // expected soil-moisture depth, cm
    double layer1;       // expected water, cm
    double layer2;
    int exfil;
  };
  // With moisture 0.3 the top 10 cm hold 3 cm and the other 30 cm hold 9 cm. A table at 0.2 m cuts
  // the depth to 20 cm and leaves 10 * 0.3 = 3 cm in layer 2; one at 1 m lies below the 40 cm and
  // changes nothing. In the layered rows a table at 25 cm leaves 15 of the 20 cm of layer 2.
  const std::vector<soil_case> cases = {
      {"redistribution", false, -1.0, 40.0, 3.0, 9.0, 0},
      {"table 1 m down", false, 1.0, 40.0, 3.0, 9.0, 0},
      {"table 0.2 m down", false, 0.2, 20.0, 3.0, 3.0, 0},
      {"table above ground", false, -0.0, 0.0, 0.0, 0.0, 1},
      {"layered, deep table", true, 2.0, 30.0, 10.0 * 0.2, 20.0 * 0.3, 0},
      {"layered, table 25 cm", true, 0.25, 25.0, 10.0 * 0.2, 15.0 * 0.3, 0},
  };
  for (const soil_case &c : cases) {
    SCOPED_TRACE(c.what);
    make_state(1);
    s->soil_moist_on = 1;
    s->soil_moist_depth_cm = 40.0;
    s->top_layer_depth_cm = 10.0;
    if (c.layered) {
      s->layered_soil_on = 1;
      s->soiltype[1] = 7;
      soil_layer_record &sl = s->soil_layer_table[7];
      // The layered depth comes from these thicknesses, 10 + 20 = 30 cm, and not from the 40 cm of
      // soil_moist_depth_cm.
      sl.thickness[1] = 10.0;
      sl.thickness[2] = 20.0;
      s->theta_ml[1][1] = 0.2;
      s->theta_ml[1][2] = 0.3;
    } else {
      s->inf_redist_on = 1;
      s->theta_init[1] = 0.3;
      s->soil_porosity[1] = 0.45;
    }
    if (c.table_below >= 0.0 || c.exfil) {
      s->water_table_on = 1;
      s->elevgw[1] = 100.0 - c.table_below;
    }
    init_soil_and_lake_storage(*s);
    ASSERT_EQ(global_error.error_flag, 0);
    EXPECT_NEAR(s->soil_wt_depth[1], c.depth, 1e-9);
    EXPECT_NEAR(s->soil_layer1_water[1], c.layer1, 1e-12);
    EXPECT_NEAR(s->soil_layer2_water[1], c.layer2, 1e-12);
    EXPECT_NEAR(s->soil_zone_water[1], c.layer1 + c.layer2, 1e-12);
    // Centimetres become a volume in m3: 12 cm is 0.12 m, times 100 m2 gives 12.
    EXPECT_NEAR(s->initial_soil_water, (c.layer1 + c.layer2) / 100.0 * area, 1e-9);
    EXPECT_NEAR(s->initial_richards_water, s->initial_soil_water, 1e-9);
    EXPECT_EQ(s->yes_exfil[1], c.exfil);
    EXPECT_EQ(s->exfil_flag, c.exfil);
    if (c.exfil) {
      // An exfiltrating cell counts as saturated, so its initial moisture is raised from 0.3 to
      // the porosity.
      EXPECT_DOUBLE_EQ(s->theta_init[1], 0.45);
    }
  }
}

TEST_F(initial_storage_test, channel_lake_cell_under_the_water_table_does_not_exfiltrate) {
  make_state(2);
  s->soil_moist_on = s->inf_redist_on = s->water_table_on = 1;
  s->soil_moist_depth_cm = 40.0;
  s->lakes_on = 1;
  alloc_ivector_named(&s->chan.lake_mask, 2, "lake_mask");
  s->chan.lake_mask[2] = 1;
  // Both cells have the table 0.5 m above ground, so the lake mask alone makes the difference
  // between them.
  s->elevgw[1] = s->elevgw[2] = 100.5;
  init_soil_and_lake_storage(*s);
  EXPECT_EQ(s->yes_exfil[1], 1);
  EXPECT_EQ(s->yes_exfil[2], 0);
  EXPECT_EQ(s->exfil_flag, 1);
  EXPECT_DOUBLE_EQ(s->soil_wt_depth[2], 0.0);
}

TEST_F(initial_storage_test, aquifer_and_lake_volumes_are_summed) {
  make_state(3);
  s->gw_simulation_on = 1;
  s->olake_on = 1;
  s->num_olakes = 1;
  s->olake_records.grow(1);
  s->olake_records[1].init_wse = 100.3;
  s->oland_lake_mask[3] = 1;
  for (int i = 1; i <= 3; i++) {
    s->elevgw[i] = 98.0;
    s->bottom_elev[i] = 90.0;
    s->gw_porosity[i] = 0.25;
  }
  init_soil_and_lake_storage(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  // Each cell holds (98 - 90) * 0.25 * 100 = 200 m3, the lake cell included, which makes 600 in
  // all.
  EXPECT_NEAR(s->initial_gw_storage, 3 * 8.0 * 0.25 * area, 1e-9);
  EXPECT_NEAR(s->initial_olake_volume, 0.3 * area, 1e-9);
}

TEST_F(initial_storage_test, lake_below_its_cell_stops_with_a_warning) {
  make_state(2);
  s->olake_on = 1;
  s->num_olakes = 1;
  s->olake_records.grow(1);
  s->olake_records[1].init_wse = 100.0;
  s->oland_lake_mask[2] = 1;
  s->ground_elev[2] = 100.5;
  testing::internal::CaptureStdout();
  init_soil_and_lake_storage(*s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nWARNING: initial water surface elevation in lake 1 is 100.000000 which is\n"
            "less than the land surface elevation in grid cell 2, 100.500000.\n"
            "You should either raise your initial lake elevation or lower that grid\n"
            "cell elevation.  Program stopped.\n\n");
  // The stop is an error flag and a normal return, so callers have to test the flag.
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(initial_storage_test, surface_volume_leaves_out_lake_cells) {
  make_state(3);
  // Entry 0 is padding that lets the depths be indexed by cell number.
  const double depth[] = {0.0, 0.1, 0.2, 0.3};
  for (int i = 1; i <= 3; i++) s->ov_depth[i] = depth[i];
  compute_initial_surface_volume(*s);
  EXPECT_NEAR(s->initial_surface_volume, 0.6 * area, 1e-9);
  s->olake_on = 1;
  s->oland_lake_mask[3] = 1;
  compute_initial_surface_volume(*s);
  EXPECT_NEAR(s->initial_surface_volume, 0.3 * area, 1e-9);
  // With olake_on off, the mask still set on cell 3 no longer counts. Cell 1 drops out instead,
  // leaving 0.2 + 0.3 = 0.5 m, which also shows that each call sums afresh.
  s->olake_on = 0;
  s->lakes_on = 1;
  alloc_ivector_named(&s->chan.lake_mask, 3, "lake_mask");
  s->chan.lake_mask[1] = 2;
  compute_initial_surface_volume(*s);
  EXPECT_NEAR(s->initial_surface_volume, 0.5 * area, 1e-9);
}

}  // namespace
