// The infiltration step: its clock, the seepage add-back where the water
// table reaches the ground, the totals and the parking between events.
#include <gtest/gtest.h>

#include "soil_fixture.h"

namespace {

// The tests drive whole infiltration steps through run_steps and compare depths, volumes and
// clocks with hand values. This conductivity is the 1 cm/h of the loam in make, in m/s: 0.01 /
// 3600. Clocks count days while run_steps takes seconds, and the factor of 100 in the volumes is
// the cell area in m2. The state from make has every cell marked for seepage, so tests of ordinary
// infiltration clear those marks first.
constexpr double ks = 1.0 / 360000.0;  // m/s

class infiltration_step_test : public soil_test::soil_state_test {
 protected:
  // Redistribution model on `cells` cells whose water table lies at the ground.
  std::unique_ptr<model_state> make(int cells) {
    auto s = soil_test::make_state(cells);
    for (int i = 1; i <= cells; ++i)
      soil_test::set_soil(*s, i, {"loam", 1.0, 11.0, 0.45, 0.2}, 0.3, 0.03);
    alloc_vector_named(&s->elevgw, cells, "elevgw");
    alloc_vector_named(&s->gw_porosity, cells, "gw_porosity");
    s->inf_redist_on = 1;
    s->soil_moist_depth = 40.0;
    s->soil_layer1_depth = 10.0;
    setup_infiltration(*s);
    EXPECT_EQ(global_error.error_flag, 0);
    // The cell marks and the grid-wide exfil_present are set together, after set-up. A test that
    // wants no seepage has to clear both.
    for (int i = 1; i <= cells; ++i) s->yes_exfil[i] = 1;
    s->exfil_present = 1;
    return s;
  }
};

TEST_F(infiltration_step_test, WithoutAModelTheClockStillAdvances) {
  auto s = soil_test::make_state(2);
  soil_test::run_steps(*s, 30.0, 3);
  EXPECT_NEAR(s->inf_last_time, 90.0 / 86400.0, 1e-15);
  // Three steps of 30 s end at 90 s, and the next call is due one step later, at 120 s.
  EXPECT_NEAR(s->inf_next_time, 120.0 / 86400.0, 1e-15);
  EXPECT_EQ(s->infil_volume_total, 0.0);
}

TEST_F(infiltration_step_test, SeepageRisesWithTheHeadAndLeaksNoMoreThanTheDepth) {
  auto s = make(3);
  s->gw_simulation_on = 1;
  s->gw_leakage_rate = 36.0;  // cm/h: 6 mm a minute
  s->elevgw[1] = 0.5;         // head above the dry ground of cell 1
  s->elevgw[2] = -1.0;        // below cells 2 and 3
  s->ov_depth[2] = 0.001;
  s->ov_depth[3] = 0.01;
  soil_test::run_steps(*s, 60.0, 1);
  // The head of 0.5 m drives the rise over a dry cell: 0.5 / 360000 * 60 / 0.4 is about 0.21 mm.
  const double rise = 0.5 * ks * 60.0 / 0.4;
  EXPECT_NEAR(s->ov_depth[1], rise, 1e-15);
  EXPECT_EQ(s->ov_depth[2], 0.0);
  // Leakage could take 6 mm, but cell 2 holds 1 mm, so only that leaves. Cell 3 holds 10 mm and
  // keeps 4.
  EXPECT_NEAR(s->gw_exfil_depth[2], -0.001, 1e-15);
  EXPECT_NEAR(s->ov_depth[3], 0.004, 1e-15);
  // Seepage up counts as positive and leakage down as negative, so the net volume here is about
  // -0.68 m3.
  EXPECT_NEAR(s->exfil_volume, (rise - 0.001 - 0.006) * 100.0, 1e-12);
}

TEST_F(infiltration_step_test, HeadBoundaryCellKeepsItsDepthAndBooksTheSeepage) {
  auto s = make(2);
  alloc_ivector_named(&s->boundary_type, 2, "boundary_type");
  s->ov_boundary_on = 1;
  s->boundary_type[1] = s->boundary_type[2] = 3;
  s->gw_simulation_on = 1;
  s->gw_leakage_rate = 36.0;
  s->elevgw[1] = 0.5;
  s->elevgw[2] = -1.0;
  s->ov_depth[1] = 0.2;
  s->ov_depth[2] = 0.002;
  soil_test::run_steps(*s, 60.0, 1);
  EXPECT_EQ(s->ov_depth[1], 0.2);
  EXPECT_EQ(s->ov_depth[2], 0.002);
  // The depth of 0.2 m works against the head of 0.5 m, which leaves 0.3 m to drive the seepage,
  // about 0.0125 m3.
  EXPECT_NEAR(s->head_bound_loss_volume, 0.3 * ks * 60.0 / 0.4 * 100.0, 1e-12);
  EXPECT_NEAR(s->head_bound_gain_volume, 0.002 * 100.0, 1e-12);
}

TEST_F(infiltration_step_test, TotalsFeedTheSubBasinModelsAndTheSoilStores) {
  auto s = make(2);
  s->exfil_present = 0;
  s->yes_exfil[1] = s->yes_exfil[2] = 0;
  s->sacramento_on = 1;
  s->cgw_on = 1;
  // Only cell 1 gets water, so each sum over the basin must equal the depth of that one cell.
  s->ov_depth[1] = 0.001;
  soil_test::run_steps(*s, 60.0, 1);
  const double d = s->cum_infil[1];
  EXPECT_GT(d, 0.0);
  EXPECT_NEAR(s->infiltrated_depth[1], d, 1e-18);
  EXPECT_NEAR(s->basin_input_sum, d, 1e-18);
  EXPECT_NEAR(s->cgw_recharge_sum, d, 1e-18);
  EXPECT_NEAR(s->soil_water_input[1], d, 1e-18);
  EXPECT_NEAR(s->infil_volume_total, d * 100.0, 1e-15);
  EXPECT_EQ(s->cum_infil_prev[1], d);
  EXPECT_EQ(s->redist_call_count, 2);
}

TEST_F(infiltration_step_test, DrySurfaceBetweenEventsParksUntilTheNextEvent) {
  // The table outlives the states that point to it, because it is declared outside the loop.
  double table[3] = {0.0, 10.0, 20.0};
  struct parking {
    int water;  // the last overland step saw water
    bool parked;
  };
  for (const parking &c : {parking{0, true}, parking{1, false}}) {
    auto s = make(1);
    s->exfil_present = 0;
    s->yes_exfil[1] = 0;
    s->long_term = 1;
    s->event_time_table = table;
    s->num_events = 3;
    s->event_number = 2;
    s->ov_dt_days = 30.0 / 86400.0;
    s->ov_water_present = c.water;
    s->redist_new_water = 1;
    soil_test::run_steps(*s, 60.0, 1);
    if (c.parked) {
      // With event_number at 2 the next event is table[2], day 20, and the clock is set one
      // overland step of 30 s after it.
      EXPECT_DOUBLE_EQ(s->inf_next_time, 20.0 + 30.0 / 86400.0);
      EXPECT_EQ(s->redist_new_water, 0);
    } else {
      EXPECT_DOUBLE_EQ(s->inf_next_time, 120.0 / 86400.0);
      EXPECT_EQ(s->redist_new_water, 1);
    }
    s->event_time_table = nullptr;  // not owned
  }
}

}  // namespace
