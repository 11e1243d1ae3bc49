// Sacramento soil-moisture accounting: one interval against a hand case, the
// upper-zone evapotranspiration, the model's own balance over a year of
// hourly input, the hourly step's input, outflow and totals, and the refusal
// of an outflow that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "soil_fixture.h"

namespace {

using soil_test::soil_state_test;

// A basin whose upper and lower tension waters are full.
sacramento_params wet_basin() {
  sacramento_params p;
  p.uztwm = 50.0;
  p.uzfwm = 40.0;
  p.uzk = 0.3;
  p.zperc = 40.0;
  p.rexp = 2.0;
  p.lztwm = 150.0;
  p.lzfsm = 30.0;
  p.lzfpm = 60.0;
  p.lzsk = 0.05;
  p.lzpk = 0.01;
  p.pfree = 0.2;
  p.saved = 0.0;
  p.uztwc = 50.0;
  p.uzfwc = 4.0;
  p.lztwc = 150.0;
  p.lzfsc = 15.0;
  p.lzfpc = 30.0;
  p.pbase = p.lzpk * p.lzfpm + p.lzsk * p.lzfsm;  // 2.1 mm per interval
  return p;
}

TEST(sacramento_sma, one_dry_interval_matches_the_hand_case) {
  sacramento_params p = wet_basin();
  double et = 0.0;
  sacramento_sma_update(p, et, 0.0);
  // 4 mm of upper free water make one increment. Baseflow: 1 % of the
  // primary and 5 % of the supplementary free water.
  const double baseflow = 0.01 * 30.0 + 0.05 * 15.0;
  // Percolation demand pbase (uzfwc / uzfwm) (1 + zperc D^rexp), D the lower
  // zone's relative deficit after the baseflow left.
  const double deficit = (60.0 - 29.7 + 30.0 - 14.25) / 240.0;
  const double perc = 2.1 * (4.0 / 40.0) * (1.0 + 40.0 * deficit * deficit);
  EXPECT_NEAR(perc, 0.51925453125, 1e-12);
  // Interflow: 30 % of the upper free water left after percolation.
  const double interflow = 0.3 * (4.0 - perc);
  EXPECT_NEAR(p.uzfwc, 0.7 * (4.0 - perc), 1e-12);
  EXPECT_NEAR(p.sac_channel_inflow, baseflow + interflow, 1e-12);
  // The lower tension water is full: the free waters take the percolation,
  // the primary one by (2/3) 2 (1 - rp) / ((1 - rp) + (1 - rs)).
  const double fracp =
      2.0 / 3.0 * 2.0 * (1.0 - 29.7 / 60.0) / ((1.0 - 29.7 / 60.0) + (1.0 - 14.25 / 30.0));
  EXPECT_NEAR(p.lzfpc, 29.7 + fracp * perc, 1e-12);
  EXPECT_NEAR(p.lzfsc, 14.25 + (1.0 - fracp) * perc, 1e-12);
  EXPECT_DOUBLE_EQ(p.lztwc, 150.0);
  EXPECT_DOUBLE_EQ(p.uztwc, 50.0);
  EXPECT_EQ(et, 0.0);
  EXPECT_NEAR(p.sac_balance, 0.0, 1e-12);
}

TEST(sacramento_sma, an_empty_upper_zone_still_drains_the_lower_free_water) {
  sacramento_params p = wet_basin();
  p.uztwc = 0.0;
  p.uzfwc = 0.0;
  double et = 0.0;
  sacramento_sma_update(p, et, 0.0);
  // No upper free water: no percolation and no interflow.
  EXPECT_NEAR(p.sac_channel_inflow, 0.01 * 30.0 + 0.05 * 15.0, 1e-12);
  EXPECT_NEAR(p.lzfpc, 0.99 * 30.0, 1e-12);
  EXPECT_NEAR(p.lzfsc, 0.95 * 15.0, 1e-12);
}

TEST(sacramento_sma, short_tension_water_evaporates_and_free_water_supplies_the_rest) {
  struct et_case {
    double uztwc, uzfwc, demand, actual;
  };
  // Share of the demand: demand x uztwc / uztwm.
  const et_case cases[] = {
      {25.0, 0.0, 10.0, 5.0},   // half full: half the demand
      {2.0, 3.0, 60.0, 5.0},    // share 2.4 > 2: all 2 mm, then the 3 mm of free water
      {2.0, 80.0, 60.0, 60.0},  // the free water covers the rest of the demand
  };
  for (const et_case &c : cases) {
    SCOPED_TRACE(c.demand);
    sacramento_params p = wet_basin();
    p.uzfwm = 100.0;
    p.uztwc = c.uztwc;
    p.uzfwc = c.uzfwc;
    p.lzfpc = p.lzfsc = 0.0;
    p.lztwc = 0.0;
    double et = c.demand;
    sacramento_sma_update(p, et, 0.0);
    EXPECT_NEAR(et, c.actual, 1e-12);
    EXPECT_NEAR(p.sac_balance, 0.0, 1e-12);
  }
}

// A year of hourly storms and evaporation: the stores change by exactly the
// input less evapotranspiration and outflow, the model's own residual stays
// below 1e-9 mm and every hour's outflow is a non-negative number.
TEST(sacramento_sma, a_year_of_hours_keeps_the_balance) {
  sacramento_params p = wet_basin();
  p.uztwc = 20.0;
  p.uzfwc = 10.0;
  p.lztwc = 60.0;
  p.lzfsc = 5.0;
  p.lzfpc = 40.0;
  p.saved = 5.0;
  const double start = sacramento_storage(p);
  double input_sum = 0.0, et_sum = 0.0, out_sum = 0.0;
  for (int h = 0; h < 8760; ++h) {
    const double day_phase = std::sin(2.0 * M_PI * (h % 24) / 24.0);
    // A storm of 2 to 30 mm/h for 6 hours every 5 days, evaporation by day.
    const int storm_hour = h % 120;
    const double input = storm_hour < 6 ? 2.0 + 28.0 * std::fabs(std::sin(0.7 * h)) : 0.0;
    double et = day_phase > 0.0 ? 0.4 * day_phase : 0.0;
    sacramento_sma_update(p, et, input);
    ASSERT_TRUE(std::isfinite(p.sac_channel_inflow) && p.sac_channel_inflow >= 0.0) << h;
    input_sum += input;
    et_sum += et;
    out_sum += p.sac_channel_inflow;
  }
  EXPECT_GT(out_sum, 0.1 * input_sum);
  EXPECT_LT(std::fabs(p.sac_balance), 1e-9);
  const double change = sacramento_storage(p) - start;
  EXPECT_NEAR(change, input_sum - et_sum - out_sum, 1e-9 * input_sum);
}

class sacramento_step_test : public soil_state_test {
 protected:
  void SetUp() override {
    soil_state_test::SetUp();
    s = soil_test::make_state(4, 100.0);
    s->sacramento_on = 1;
    s->watershed_area = 4 * 100.0 * 100.0;
    s->sacramento_params = wet_basin();
    s->sac_dt_days = 1.0 / 24.0;
    s->sim_time = 2451545.0;
    s->sac_next_time = s->sim_time;
  }
  std::unique_ptr<model_state> s;
};

TEST_F(sacramento_step_test, the_hour_takes_the_mean_infiltration_and_gives_the_channel_inflow) {
  // 2 cm infiltrated on average over the 4 cells since the start, 0.05 cm of
  // potential evapotranspiration.
  s->basin_input_sum = 4 * 0.02;
  s->basin_pet = 0.05;
  sacramento_params expected = s->sacramento_params;
  double et = 0.5;
  sacramento_sma_update(expected, et, 20.0);
  sacramento_step(*s);
  const sacramento_params &p = s->sacramento_params;
  EXPECT_DOUBLE_EQ(p.sac_channel_inflow, expected.sac_channel_inflow);
  // mm per hour over the basin to m3/s.
  EXPECT_NEAR(s->sac_qlat, expected.sac_channel_inflow / 1000.0 * 40000.0 / 3600.0, 1e-15);
  EXPECT_NEAR(s->sac_next_time, 2451545.0 + 1.0 / 24.0, 1e-9);
  EXPECT_DOUBLE_EQ(s->sac_input_prev, 0.08);
  EXPECT_DOUBLE_EQ(s->sac.rain_mm, 20.0);
  EXPECT_DOUBLE_EQ(s->sac.pet_mm, 0.5);
  EXPECT_DOUBLE_EQ(s->sac.aet_mm, et);
  EXPECT_DOUBLE_EQ(s->sac.runoff_mm, expected.sac_channel_inflow);
  EXPECT_DOUBLE_EQ(s->sac.vol_baseflow, expected.sac_channel_inflow * 40.0);
  EXPECT_DOUBLE_EQ(s->sac.content[sac_zone::lzfp], p.lzfpc);

  // Not due: nothing changes.
  const double q = s->sac_qlat;
  s->sim_time += 1.0 / 48.0;
  s->basin_input_sum += 1.0;
  sacramento_step(*s);
  EXPECT_EQ(s->sac_qlat, q);
  EXPECT_EQ(s->sac_call_count, 1);
}

TEST_F(sacramento_step_test, an_outflow_that_is_not_a_number_stops_the_run) {
  s->sacramento_params.uzfwm = 0.0;  // 0 / 0 in the percolation
  s->sacramento_params.uzfwc = 0.0;
  s->basin_input_sum = 4 * 0.05;
  testing::internal::CaptureStdout();
  sacramento_step(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: the Sacramento model gave a channel inflow of"), std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(s->sac_qlat, 0.0);
}

TEST_F(sacramento_step_test, a_parked_channel_is_woken_for_the_outflow) {
  s->long_term = 1;
  s->chan_routing_on = 1;
  s->chan.chan_routing_active = 0;
  s->chan_next_time = s->sim_time + 3.0;
  sacramento_step(*s);
  EXPECT_EQ(s->chan_next_time, s->sim_time);
  // A channel that routes keeps its own clock.
  s->chan.chan_routing_active = 1;
  s->chan_next_time = s->sim_time + 2.0 / 24.0;
  s->sim_time = s->sac_next_time;
  sacramento_step(*s);
  EXPECT_NEAR(s->chan_next_time, s->sim_time + 1.0 / 24.0, 1e-9);
}

}  // namespace
