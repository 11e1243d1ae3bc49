// Evapotranspiration withdrawn from the soil stores: when it acts, a store at
// residual content, drainage of new water, a water table at the surface, and
// many mixed cells on one and several threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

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

// Cells of every kind side by side (ponded, wet and draining, dry, table at
// the ground, rain), with demands that differ from cell to cell, so that a
// sum added in another order would differ in its last bits.
void mix_cells(model_state &s) {
  s.long_term = 1;
  for (int i = 1; i <= s.num_cells; ++i) {
    const double u = std::fmod(i * 0.6180339887498949, 1.0);
    s.pet_surface_rate[i] = pet * (0.2 + u);
    s.pet_soil_rate[i] = pet * (1.3 - u);
    s.soil_layer1_water[i] = (0.05 + 0.4 * u) * 10.0;
    s.soil_layer2_water[i] = (0.45 - 0.35 * u) * 30.0;
    s.soil_water_input[i] = i % 3 == 0 ? 0.002 * u : 0.0;
    s.ov_depth[i] = i % 7 == 0 ? 0.001 * u : 0.0;
    if (i % 11 == 0) s.soil_wt_depth[i] = 0.0;
    if (i % 13 == 0) s.cell_rain_rate[i] = 2.0;
  }
}

// Water of the cells' stores, their recharge and their ponds, cm summed.
double cells_water(const model_state &s) {
  double w = 0.0;
  for (int i = 1; i <= s.num_cells; ++i)
    w += s.soil_layer1_water[i] + s.soil_layer2_water[i] + s.gw_recharge_depth[i] +
         s.ov_depth[i] * 100.0;
  return w;
}

TEST_F(soil_et_test, MixedCellsBalanceAndGiveTheSameBitsOnOneAndFourThreads) {
  constexpr int cells = 20000;
  std::vector<double> state[2];
  double sums[2][3] = {};
  for (const int run : {0, 1}) {
    auto s = make(cells);
    mix_cells(*s);
    double input = 0.0;
    for (int i = 1; i <= cells; ++i) input += s->soil_water_input[i] * 100.0;
    const double before = cells_water(*s);
    omp_set_num_threads(run == 0 ? 1 : 4);
    loop_grain_override = run == 0 ? 0 : 1;  // the cells on every thread
    hour(*s);
    loop_grain_override = 0;
    omp_set_num_threads(omp_get_num_procs());
    // What the cells hold now and what left as evapotranspiration is what
    // they held and took in.
    const double et = s->soil_et_depth_step * 100.0;
    EXPECT_GT(et, 0.0);
    EXPECT_NEAR(cells_water(*s) + et, before + input, 1e-9 * before) << run;
    sums[run][0] = s->soil_et_depth_step;
    sums[run][1] = s->gw_et_total;
    sums[run][2] = s->soil_input_total;
    EXPECT_NEAR(s->soil_input_total * 100.0, input, 1e-9 * input);
    for (const double *v : {s->soil_layer1_water, s->soil_layer2_water, s->gw_recharge_depth,
                            s->ov_depth, s->surface_moisture})
      state[run].insert(state[run].end(), v + 1, v + 1 + cells);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(sums[0][k], sums[1][k]) << k;
  EXPECT_GT(sums[0][1], 0.0);  // the cells at the ground gave groundwater ET
  EXPECT_TRUE(state[0] == state[1]);
}

}  // namespace
