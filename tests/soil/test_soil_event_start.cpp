// Event-start hooks of the soil models: the redistribution state and the
// initial moisture carried over from the soil stores of long-term runs.
#include <gtest/gtest.h>

#include <string>

#include "soil_fixture.h"

namespace {

class soil_event_start_test : public soil_test::soil_state_test {};

// The store is written by hand after setup_infiltration, so the hook must turn it back into a
// water content, store / 10 cm of layer 1, instead of keeping the soil's own initial moisture.
TEST_F(soil_event_start_test, RedistributionRestartsFromTheCarriedStoreInsideItsLimits) {
  auto s = soil_test::make_state(3);
  for (int i = 1; i <= 3; ++i)
    soil_test::set_soil(*s, i, {"loam", 1.0, 11.0, 0.45, 0.2}, 0.3, 0.05);
  s->inf_redist_on = 1;
  s->soil_moist_depth = 40.0;
  s->soil_layer1_depth = 10.0;
  setup_infiltration(*s);
  s->long_term = 1;
  s->soil_layer1_water[1] = 0.01 * 10.0;  // below residual
  s->soil_layer1_water[2] = 0.60 * 10.0;  // above porosity
  s->soil_layer1_water[3] = 0.30 * 10.0;
  // Leftovers of an earlier event: the new event must not start with old profile counts or with
  // infiltration already summed.
  s->iter_n[3] = 4;
  s->no_wat_prof[3] = 2;
  s->cum_infil[3] = 0.02;
  s->redist_call_count = 9;
  testing::internal::CaptureStdout();
  init_event_soil_moisture(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  // The limits lie 0.01 inside residual and porosity: cell 1 holds 0.1 cm / 10 cm = 0.01 and rises
  // to 0.05 + 0.01, cell 2 holds 0.60 and falls to 0.45 - 0.01, cell 3 passes unchanged and prints
  // nothing.
  EXPECT_DOUBLE_EQ(s->theta_init[1], 0.06);
  EXPECT_DOUBLE_EQ(s->theta_init[2], 0.44);
  EXPECT_DOUBLE_EQ(s->theta_init[3], 0.30);
  EXPECT_NE(out.find("thi<thr at grid cell 1, increasing it to 0.060000"), std::string::npos);
  EXPECT_NE(out.find("thi>phi at grid cell 2, decreasing it to 0.440000"), std::string::npos);
  EXPECT_EQ(out.find("grid cell 3"), std::string::npos);
  EXPECT_EQ(s->theta_front[3], 0.30);
  EXPECT_EQ(s->redist_theta_out[3], 0.30);
  EXPECT_EQ(s->iter_n[3], 0);
  EXPECT_EQ(s->no_wat_prof[3], 0);
  EXPECT_EQ(s->cum_infil[3], 0.0);
  EXPECT_EQ(s->redist_call_count, 1);
  EXPECT_EQ(s->redist_new_water, 1);
}

TEST_F(soil_event_start_test, LayeredSoilTakesItsLayerMoistureFromTheStore) {
  auto s = soil_test::make_state(2);
  soil_layer_record &r = s->soil_layer_table[3];
  for (int j = 1; j <= 3; ++j) {
    r.sat_cond[j] = 1.0;
    r.porosity[j] = 0.4 + 0.01 * j;
    r.residual_moisture[j] = 0.02;
    r.init_moisture[j] = 0.2;
  }
  r.thickness[1] = 10.0;
  r.thickness[2] = 20.0;
  s->soiltype[1] = s->soiltype[2] = 3;
  s->layered_soil_on = 1;
  setup_infiltration(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  s->long_term = 1;
  s->soil_wt_depth[1] = 15.0;
  s->soil_layer1_water[1] = 2.5;
  s->soil_layer2_water[1] = 1.0;
  s->soil_wt_depth[2] = 0.0;  // a water table at the ground: saturated start
  s->wetdep[1] = 12.0;
  init_event_soil_moisture(*s);
  // Layer 2 starts 10 cm down and the table stands at 15 cm, so its 1.0 cm is spread over the 5 cm
  // above the table, not over the full 20 cm. Layer 3 lies below the table and takes its porosity.
  EXPECT_DOUBLE_EQ(s->theta_ml[1][1], 0.25);
  EXPECT_DOUBLE_EQ(s->theta_ml[1][2], 1.0 / 5.0);
  EXPECT_DOUBLE_EQ(s->theta_ml[1][3], 0.43);
  for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(s->theta_ml[2][j], 0.4 + 0.01 * j);
  EXPECT_EQ(s->wetdep[1], 0.0);
}

}  // namespace
