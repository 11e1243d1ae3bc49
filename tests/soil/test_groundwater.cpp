// Tests of the groundwater step: its clock, the soil stores of the
// redistribution model following the water table (a falling table leaves
// water at field capacity, a table at the ground hands the store to the
// aquifer), the event that water at the ground starts between rain events
// (with every constituent clock restarted), the stores of many mixed cells
// the same on one and several threads, and the Richards columns kept
// reaching the moving table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gw_fixture.h"

namespace {

using namespace gw_test;

class groundwater_test : public gw_state_test {};

TEST_F(groundwater_test, the_step_waits_for_its_time) {
  aquifer_case a;
  auto s = make_aquifer(a);
  s->gw_recharge_depth[3] = 10.0;
  setup_groundwater(*s);
  s->sim_time = start_jd + 0.5 * s->gw_interval;
  groundwater_step(*s);
  EXPECT_EQ(s->elevgw[3], a.head);
  EXPECT_EQ(s->gw_last_time, start_jd);
  run_steps(*s, 1);
  EXPECT_GT(s->elevgw[3], a.head);
  EXPECT_EQ(s->gw_last_time, start_jd + s->gw_interval);
  EXPECT_EQ(s->gw_recharge_depth[3], 0.0);
  EXPECT_NEAR(s->gw_recharge_volume_run, 0.1 * a.cell * a.cell, 1e-12);
}

// One cell under a redistribution store of 100 cm (20 cm top layer) whose
// table starts `depth` cm below the ground; `recharge` cm reach it.
struct store_case {
  const char *name;
  double depth;     // cm
  double recharge;  // cm, negative: a well takes it
};

class soil_store_test : public gw_state_test {
 protected:
  std::unique_ptr<model_state> one_cell(const store_case &c) {
    aquifer_case a;
    a.rows = a.cols = 1;
    a.head = 100.0 - c.depth / 100.0;
    auto s = make_aquifer(a);
    s->soil_wt_depth[1] = std::min(c.depth, s->soil_moist_depth);
    s->soil_layer1_water[1] = 0.3 * std::min(20.0, s->soil_wt_depth[1]);
    s->soil_layer2_water[1] = 0.3 * std::max(0.0, s->soil_wt_depth[1] - 20.0);
    s->soil_zone_water[1] = s->soil_layer1_water[1] + s->soil_layer2_water[1];
    s->gw_inf_redist_theta[1] = 0.1;
    if (c.recharge > 0.0) {
      s->gw_recharge_depth[1] = c.recharge;
    } else {
      well_table = new well_entry{1, 0, -c.recharge / 100.0 * 100.0 / 3600.0, 0, 0, 0, nullptr};
      well_place(1, 1, 1, 1);
      well_table_free();
      s->run_params.use_wells = 1;
    }
    setup_groundwater(*s);
    return s;
  }
};

TEST_F(soil_store_test, a_falling_table_leaves_the_band_at_field_capacity) {
  for (const store_case &c :
       {store_case{"within the top layer", 10.0, -1.0}, store_case{"within the store", 80.0, -2.0},
        store_case{"out of the store", 98.0, -3.0}}) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    auto s = one_cell(c);
    const double zone = s->soil_zone_water[1];
    run_steps(*s, 1);
    ASSERT_EQ(global_error.error_flag, 0);
    const double D = (100.0 - s->elevgw[1]) * 100.0;  // cm
    ASSERT_GT(D, c.depth);
    const double bottom = std::min(D, 100.0);
    const double band_top = std::min(c.depth, 100.0);
    const double added = 0.25 * (bottom - band_top);  // field capacity 0.25
    EXPECT_NEAR(s->soil_wt_depth[1], bottom, 1e-9);
    EXPECT_NEAR(s->soil_zone_water[1], zone + added, 1e-9);
    EXPECT_NEAR(s->soil_layer1_water[1] + s->soil_layer2_water[1], s->soil_zone_water[1], 1e-12);
    if (D <= 100.0) {
      // The aquifer pays for the water the band keeps at its next step.
      EXPECT_NEAR(s->gw_recharge_depth[1], -added, 1e-9);
    } else {
      // Below the store the drained band keeps gw_inf_redist_theta.
      const double fall_below = (D - 100.0) / 100.0;  // m
      EXPECT_NEAR(s->gw.wt_release[1], -fall_below * 0.1 * 100.0, 1e-9);
      EXPECT_NEAR(s->gw_to_unsat_volume_event, fall_below * 0.1 * 100.0, 1e-9);
    }
    wells_free();
  }
}

TEST_F(soil_store_test, a_table_at_the_ground_hands_the_store_to_the_aquifer) {
  auto s = one_cell({"rising to the ground", 30.0, 40.0});
  const double zone = s->soil_zone_water[1];
  run_steps(*s, 1);
  ASSERT_EQ(global_error.error_flag, 0);
  ASSERT_GE(s->elevgw[1], 100.0);
  EXPECT_EQ(s->yes_exfil[1], 1);
  EXPECT_EQ(s->exfil_present, 1);
  EXPECT_EQ(s->soil_zone_water[1], 0.0);
  EXPECT_EQ(s->soil_wt_depth[1], 0.0);
  EXPECT_NEAR(s->gw_recharge_depth[1], zone, 1e-12);
  EXPECT_NEAR(s->gw_recharge_volume_run, 0.4 * 100.0, 1e-9);
}

TEST_F(soil_store_test, water_at_the_ground_between_events_starts_one) {
  auto s = one_cell({"rising to the ground", 30.0, 40.0});
  const int n = 1;
  for (int **v : {&s->iter_pond_1, &s->iter_n, &s->no_wat_prof, &s->iter_i_less_k})
    alloc_ivector_named(v, n, "cells");
  for (double **v : {&s->redist_f1, &s->cum_infil, &s->cum_infil_prev, &s->theta_init,
                     &s->theta_front, &s->redist_theta_out})
    alloc_vector_named(v, n, "cells");
  s->event_active = 0;
  s->surface_et[1] = 2.0;
  s->ov_dt_days = 1.0;
  run_steps(*s, 1);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->event_active, 1);
  const double step_days = s->dt_seconds / 86400.0;
  for (const double next : {s->ov_next_time, s->inf_next_time, s->et_next_time})
    EXPECT_NEAR(next, s->sim_time + step_days, 1e-12);
  EXPECT_EQ(s->ov_dt_days, step_days);
  // An empty store starts the redistribution model saturated.
  EXPECT_EQ(s->theta_init[1], 0.45);
  EXPECT_EQ(s->theta_front[1], 0.45);
  EXPECT_NEAR(s->surface_et_volume_run, 0.02 * 100.0, 1e-12);
  EXPECT_EQ(s->surface_et[1], 0.0);
}

// The event that water at the ground starts restarts every constituent
// clock in use with the overland clock: the overland processes', the
// soil layers' and the channel's.
TEST_F(soil_store_test, water_at_the_ground_between_events_restarts_every_constituent_clock) {
  auto s = one_cell({"rising to the ground", 30.0, 40.0});
  for (int **v : {&s->iter_pond_1, &s->iter_n, &s->no_wat_prof, &s->iter_i_less_k})
    alloc_ivector_named(v, 1, "cells");
  for (double **v : {&s->redist_f1, &s->cum_infil, &s->cum_infil_prev, &s->theta_init,
                     &s->theta_front, &s->redist_theta_out})
    alloc_vector_named(v, 1, "cells");
  s->event_active = 0;
  s->ov_con_trans = s->soil_constituents_on = s->chan_con_trans = 1;
  constituent_state &c = s->con;
  con_clock *const clocks[] = {
      &c.ov_transport_clock,    &c.ov_rain_clock,      &c.ov_infil_clock,
      &c.ov_soil_exch_clock,    &c.ov_decay_clock,     &c.ov_nutrient_clock,
      &c.ov_soil_release_clock, &c.ov_outlet_clock,    &c.ov_chan_exch_clock,
      &c.chan_transport_clock,  &c.chan_decay_clock,   &c.chan_nutrient_clock,
      &c.chan_outlet_clock,     &c.chan_lateral_clock, &c.soil_con_clock,
      &c.soil_kinetics_clock};
  // Clocks parked at the start of a later event.
  for (con_clock *k : clocks) *k = con_clock{s->sim_time + 2.0, s->sim_time - 1.0, 0.0};
  run_steps(*s, 1);
  ASSERT_EQ(global_error.error_flag, 0);
  ASSERT_EQ(s->event_active, 1);
  const double step_days = s->dt_seconds / 86400.0;
  for (const con_clock *k : clocks) {
    EXPECT_NEAR(k->next, s->sim_time + step_days, 1e-12) << k - &c.ov_transport_clock;
    EXPECT_EQ(k->last, s->sim_time) << k - &c.ov_transport_clock;
  }
  EXPECT_EQ(c.ov_con_interval_seconds, s->dt_seconds);
}

// Tables from 1.5 m below the ground to above it under recharges that differ
// from cell to cell, some cells holding their head.
void mix_tables(model_state &s) {
  for (int i = 1; i <= s.num_cells; ++i) {
    const double u = std::fmod(i * 0.6180339887498949, 1.0);
    const double depth = 150.0 * u - 8.0;  // cm below the ground
    s.elevgw[i] = 100.0 - depth / 100.0;
    s.soil_wt_depth[i] = std::clamp(depth, 0.0, s.soil_moist_depth);
    s.soil_layer1_water[i] = 0.3 * std::min(20.0, s.soil_wt_depth[i]);
    s.soil_layer2_water[i] = 0.3 * std::max(0.0, s.soil_wt_depth[i] - 20.0);
    s.soil_zone_water[i] = s.soil_layer1_water[i] + s.soil_layer2_water[i];
    s.gw_inf_redist_theta[i] = 0.1;
    s.gw_recharge_depth[i] = i % 5 == 0 ? 0.0 : 6.0 * (1.0 - u);
    if (i % 17 == 0) s.gwbound[i] = 2;
  }
}

// What the coupling leaves: the soil stores, recharges and table depths of
// every cell, and the step's sums.
std::vector<double> coupled(const model_state &s) {
  std::vector<double> v;
  for (const double *a : {s.soil_wt_depth, s.soil_layer1_water, s.soil_layer2_water,
                          s.soil_zone_water, s.gw_recharge_depth, s.gw_recharge_cum, s.elevgw})
    v.insert(v.end(), a + 1, a + 1 + s.num_cells);
  for (int i = 1; i <= s.num_cells; ++i) v.push_back(s.yes_exfil[i]);
  v.insert(v.end(), {s.gw.gw_recharge_sum, s.gw.gw_recharge_depth_sum, s.gw_recharge_volume_run,
                     s.gw_to_unsat_volume_event, s.run_vol_gw_trickery, 1.0 * s.exfil_present});
  return v;
}

TEST_F(groundwater_test, mixed_stores_couple_alike_one_by_one_and_on_one_or_four_threads) {
  aquifer_case a;
  a.rows = 40;
  a.cols = 60;
  std::vector<double> result[3];
  double given = 0.0;  // m3 of recharge offered to the cells whose head moves
  for (const int run : {0, 1, 2}) {
    auto s = make_aquifer(a);
    mix_tables(*s);
    s->event_number = 0;
    given = 0.0;
    for (int i = 1; i <= s->num_cells; ++i)
      if (s->gwbound[i] != 2) given += s->gw_recharge_depth[i] / 100.0 * a.cell * a.cell;
    setup_groundwater(*s);
    // Run 0 takes the cells one by one (no work array); runs 1 and 2 the
    // parallel pass of the set-up's work array on one and on four threads.
    if (run > 0) alloc_vector_named(&s->soil_cell_terms, 4 * s->num_cells + 3, "terms");
    omp_set_num_threads(run == 2 ? 4 : 1);
    loop_grain_override = run == 2 ? 1 : 0;
    run_steps(*s, 1);
    loop_grain_override = 0;
    omp_set_num_threads(1);
    ASSERT_EQ(global_error.error_flag, 0) << run;
    EXPECT_EQ(s->exfil_present, 1) << run;
    EXPECT_NEAR(s->gw_recharge_volume_run, given, 1e-9 * given) << run;
    result[run] = coupled(*s);
  }
  EXPECT_GT(given, 0.0);
  EXPECT_TRUE(result[0] == result[1]);
  EXPECT_TRUE(result[0] == result[2]);
}

// Richards columns over the aquifer: a pumped cell draws its table down and
// every column still reaches its table.
TEST_F(groundwater_test, richards_columns_follow_the_table) {
  aquifer_case a;
  a.rows = a.cols = 3;
  a.head = 99.6;
  a.bottom = 97.0;
  a.k_m_s = 5e-5;
  a.step_s = 600.0;
  auto s = make_aquifer(a);
  s->inf_redist_on = s->soil_et_withdrawal = 0;
  s->richards_on = 1;
  richards_columns &rc = s->richards;
  rc.richards_c_option = 1;
  rc.aquifer_dz = 0.1;
  alloc_ivector_named(&s->soiltype, s->num_cells, "soiltype");
  layered_soil(s->soil_layer_table[1], {0.0, 0.43, 0.43, 0.43});
  ASSERT_TRUE(alloc_richards_counts(*s));
  for (int i = 1; i <= s->num_cells; ++i) {
    s->soiltype[i] = 1;
    rc.numcells[i] = 16 + 24 + 9;
  }
  rc.num1[1] = 5;
  rc.num2[1] = 10;
  rc.num3[1] = 16;
  ASSERT_TRUE(alloc_richards_columns(*s, 16 + 24 + 9 + 2));
  init_richards_columns(*s);
  for (int i = 1; i <= s->num_cells; ++i) rc.dtr[i] = 0.1;
  well_table = new well_entry{1, 0, 2e-4, 0, 0, 0, nullptr};
  well_place(1, 5, 2, 2);
  well_table_free();
  s->run_params.use_wells = 1;
  setup_groundwater(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  run_steps(*s, 12);
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_LT(s->elevgw[5], s->elevgw[1]);
  for (int i = 1; i <= s->num_cells; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(rc.dtr[i], 1.0 / 360.0);
    double above = 0.0;
    for (int k = 1; k < rc.numcells[i]; ++k) above += rc.DZ[i][k];
    EXPECT_NEAR(above, (s->ground_elev[i] - s->elevgw[i]) * 100.0, 1e-6);
    EXPECT_GT(s->gw_porosity[i], 0.0);
  }
}

}  // namespace
