// Shared pieces of the constituent tests: a model state with a small grid of
// cells and one contaminant as the constituent set-up leaves them, its clocks
// set as an event start leaves them, one time step of the overland
// constituent steps, and the overland mass held.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "input/spatial_readers.h"
#include "model/model_state.h"
#include "transport/con_steps.h"

namespace con_test {

constexpr double day = 86400.0;
constexpr double t0 = 2451545.0;  // model time of the first step's start

class con_test_base : public ::testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override {
    state.reset();
    global_error = error_record{};
  }

  // A rows x cols grid of cells numbered row by row, depth h (m), `nc`
  // contaminants of the contaminant table (no decay, no exchange), an
  // overland interval of dt seconds; the constituent arrays made.
  // With soil_layers above 0 the soil-column constituents are on with that
  // many layers (single-layer Green-Ampt soil of porosity 0.45).
  void make_cells(int rows, int cols, double h, double dt, double cell = 10.0, int soil_layers = 0,
                  int nc = 1) {
    state = std::make_unique<model_state>();
    model_state &s = *state;
    s.quiet = 1;
    s.num_cells = rows * cols;
    s.mask_rows = rows;
    s.mask_cols = cols;
    s.cell_size = cell;
    const int n = s.num_cells;
    for (int **p : {&s.rightcon, &s.belowcon, &s.leftcon, &s.abovecon})
      alloc_ivector_named(p, n, "neighbours");
    for (double **p : {&s.ov_depth, &s.ov_qx, &s.ov_qy, &s.con_infil_volume, &s.cell_rain_rate})
      alloc_vector_named(p, n, "cells");
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int k = r * cols + c + 1;
        s.rightcon[k] = c + 1 < cols ? k + 1 : 0;
        s.leftcon[k] = c > 0 ? k - 1 : 0;
        s.belowcon[k] = r + 1 < rows ? k + cols : 0;
        s.abovecon[k] = r > 0 ? k - cols : 0;
        s.ov_depth[k] = h;
      }
    s.ov_con_trans = 1;
    alloc_constituent_arrays(s, nc, n, false);
    s.contam_from_table = 1;
    s.con_ov_decay.grow_zero(nc, n);
    s.con_ov_uptake.grow_zero(nc, n);
    s.con_ov_dispersion.grow_zero(nc, n);
    if (soil_layers > 0) {
      s.soil_constituents_on = 1;
      s.green_ampt_on = 1;
      s.num_soil_con_layers = soil_layers;
      s.soil_con_layer_thickness.grow_fill(soil_layers, 0.1);
      s.soil_mass.grow_fill(nc, 0.0, n, soil_layers);
      s.soil_conc.grow_fill(nc, 0.0, n, soil_layers);
      s.con_soil_partition.grow_zero(nc, n);
      s.soil_con_rate_table.grow_zero(nc, n);
      for (double **p : {&s.soil_porosity, &s.theta_init}) alloc_vector_named(p, n, "cells");
      for (int k = 1; k <= n; ++k) s.soil_porosity[k] = 0.45;
    }
    setup_constituent_transport(s);
    ASSERT_EQ(s.con.ready, 1);
    set_clocks(dt);
  }

  // Every overland clock due at the end of the first interval of dt seconds.
  void set_clocks(double dt) {
    model_state &s = *state;
    s.dt_seconds = dt;
    s.dt_days = dt / day;
    s.time_eps = s.dt_days * 0.01;
    s.sim_time = t0;
    s.ov_dt_seconds = dt;
    s.ov_dt_days = s.dt_days;
    s.ov_last_time = t0;
    s.ov_next_time = t0 + s.dt_days;
    s.inf_last_time = t0;
    s.inf_next_time = t0 + s.dt_days;
    start_constituent_clocks(s, t0);
    for (int j = 1; j <= s.num_cells; ++j) s.con.ov_depth_last[j] = s.ov_depth[j];
  }

  // Mass m (g) in cell j, its concentration from the cell's water.
  void put_mass(int j, double m) {
    model_state &s = *state;
    s.ov_con_mass[1][j] = m;
    const double v = s.ov_depth[j] * s.cell_size * s.cell_size;
    s.ov_con_conc[1][j] = v > 0.0 ? m / v : 0.0;
  }

  // One time step: the clock moves on, the overland flow step's clock with
  // it, then the overland constituent processes and transport run.
  void step() {
    model_state &s = *state;
    s.sim_time += s.dt_days;
    s.ov_last_time = s.sim_time;
    s.ov_next_time = s.sim_time + s.dt_days;
    s.inf_last_time = s.sim_time;
    s.inf_next_time = s.sim_time + s.dt_days;
    overland_contam_processes(s);
    overland_contam_transport(s);
  }

  double overland_mass() const {
    double m = 0.0;
    for (int j = 1; j <= state->num_cells; ++j) m += state->ov_con_mass[1][j];
    return m;
  }

  bool failed() const { return global_error.error_flag != 0 || global_error.code != 0; }

  std::unique_ptr<model_state> state;
};

}  // namespace con_test
