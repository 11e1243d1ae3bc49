// Evapotranspiration withdrawn from the soil stores: when it acts, a store at
// residual content, drainage of new water and a water table at the surface.
#include <gtest/gtest.h>

#include "soil_fixture.h"

namespace {

constexpr double theta_r = 0.03;
constexpr double pet = 0.5 / 3600.0;  // cm/s: 0.5 cm/h

class soil_et_test : public soil_test::soil_state_test {
 protected:
  std::unique_ptr<model_state> make(int cells) {
    auto s = soil_test::make_state(cells);
    for (int i = 1; i <= cells; ++i)
      soil_test::set_soil(*s, i, {"loam", 1.0, 11.0, 0.45, 0.25}, 0.3, theta_r);
    for (double **v : {&s->soil_field_capacity, &s->soil_wilting_point, &s->pet_surface_rate,
                       &s->pet_soil_rate, &s->swe})
      alloc_vector_named(v, cells, "test cells");
    for (int i = 1; i <= cells; ++i) {
      s->soil_field_capacity[i] = 0.3;
      s->soil_wilting_point[i] = 0.1;
      s->pet_surface_rate[i] = pet;
      s->pet_soil_rate[i] = pet;
    }
    s->inf_redist_on = 1;
    s->soil_moist_depth = 40.0;
    s->soil_layer1_depth = 10.0;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    EXPECT_EQ(s->soil_et_withdrawal, 1);
    return s;
  }
  // One call of the step over an hour.
  static void hour(model_state &s) {
    s.et_dt_days = 1.0 / 24.0;
    s.et_last_time = s.sim_time;
    s.sim_time += s.et_dt_days;
    s.et_next_time = s.sim_time;
    soil_evapotrans(s);
  }
};

TEST_F(soil_et_test, NoWithdrawalInEventRunsOrUnderRainOrSnow) {
  auto s = make(4);
  s->snow_on = 1;
  s->cell_rain_rate[2] = 5.0;
  s->swe[3] = 0.01;
  s->long_term = 1;
  hour(*s);
  // Cells 1 and 4 take the demand of 0.5 cm times the stress factor (0.25 - 0.1)
  // / (0.3 - 0.1) times the layer weights 10/40 and 30/40; below field
  // capacity nothing drains.
  const double stress = 0.75;
  for (const int i : {1, 4}) {
    EXPECT_NEAR(s->soil_layer1_water[i], 2.5 - 0.5 * stress * 10.0 / 40.0, 1e-12) << i;
    EXPECT_NEAR(s->soil_layer2_water[i], 7.5 - 0.5 * stress * 30.0 / 40.0, 1e-12) << i;
  }
  EXPECT_NEAR(s->soil_et_depth_step, 2.0 * 0.5 * stress / 100.0, 1e-12);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_EQ(s->soil_layer1_water[i], 0.25 * 10.0) << i;
    EXPECT_EQ(s->soil_layer2_water[i], 0.25 * 30.0) << i;
  }
  auto event_run = make(1);
  hour(*event_run);
  EXPECT_EQ(event_run->soil_et_depth_step, 0.0);
  EXPECT_EQ(event_run->soil_layer1_water[1], 0.25 * 10.0);
  EXPECT_NEAR(event_run->et_next_time, event_run->sim_time + 1.0 / 24.0, 1e-12);
}

TEST_F(soil_et_test, StoreAtResidualGivesNoWithdrawalWhateverTheDemand) {
  for (const int deardorff : {0, 1}) {
    auto s = make(1);
    s->long_term = 1;
    s->et_calc_deardorff = deardorff;
    s->pet_soil_rate[1] = 100.0 * pet;
    s->soil_layer1_water[1] = theta_r * 10.0;
    s->soil_layer2_water[1] = theta_r * 30.0;
    hour(*s);
    EXPECT_EQ(s->soil_et_depth_step, 0.0) << deardorff;
    EXPECT_NEAR(s->soil_layer1_water[1], theta_r * 10.0, 1e-15);
    EXPECT_NEAR(s->soil_layer2_water[1], theta_r * 30.0, 1e-15);
    EXPECT_EQ(s->gw_et_total, 0.0);
  }
}

TEST_F(soil_et_test, WaterTableAtTheSurfacePassesNewWaterToTheAquifer) {
  auto s = make(2);
  s->soil_wt_depth[1] = 0.0;
  s->soil_water_input[1] = 0.01;  // m
  s->soil_water_input[2] = 0.01;
  hour(*s);
  EXPECT_EQ(s->yes_exfil[1], 1);
  EXPECT_NEAR(s->gw_recharge_depth[1], 1.0, 1e-12);
  EXPECT_NEAR(s->soil_drain_bottom[1], 1.0, 1e-12);
  EXPECT_EQ(s->soil_water_input[1], 0.0);
  EXPECT_EQ(s->surface_moisture[1], 0.45);
  // Cell 2 keeps its store: the new water enters layer 1.
  EXPECT_EQ(s->yes_exfil[2], 0);
  EXPECT_NEAR(s->soil_layer1_water[2] + s->soil_layer2_water[2] + s->gw_recharge_depth[2],
              0.25 * 40.0 + 1.0, 1e-12);
  EXPECT_NEAR(s->soil_input_total, 0.02, 1e-15);
}

}  // namespace
