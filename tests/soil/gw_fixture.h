// Fixture of the groundwater tests: a rectangular aquifer of rows x cols
// cells built in code under redistribution soil stores whose water table lies
// below the store (so the storage coefficient is the aquifer porosity), set up
// for the groundwater step, with helpers to run steps and sum the storage.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "model/model_state.h"
#include "soil/soil.h"

namespace gw_test {

struct aquifer_case {
  int rows = 5;
  int cols = 5;
  double cell = 10.0;       // cell size, m
  double ground = 100.0;    // ground elevation, m
  double head = 50.0;       // initial head, m
  double bottom = 0.0;      // aquifer bottom, m
  double k_m_s = 1e-4;      // aquifer conductivity, m/s
  double porosity = 0.2;    // aquifer porosity
  double relax = 1.5;       // "gw_relax_coeff"
  double tolerance = 1e-8;  // "gw_lsor_con", m
  double step_s = 3600.0;   // groundwater interval, s
  int sweep_dir = 1;        // "gw_lsor_dir"
};

inline constexpr double start_jd = 2451545.0;

inline double *cells_of(int n, const char *name) {
  double *v = nullptr;
  alloc_vector_named(&v, n, name);
  return v;
}

// The mask and the neighbour tables of a rows x cols grid of cells numbered
// row by row (a mask made by another fixture is kept).
inline void build_grid(model_state &m, int rows, int cols, double cell) {
  m.grid_rows = m.mask_rows = rows;
  m.grid_cols = m.mask_cols = cols;
  m.cell_size = cell;
  if (m.mask == nullptr) {
    alloc_int_matrix_named(&m.mask, rows + 1, cols + 1, "mask");
    int n = 0;
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) m.mask[r][c] = ++n;
  }
  m.num_cells = rows * cols;
  const int n = m.num_cells;
  for (int **v : {&m.rightcon, &m.belowcon, &m.leftcon, &m.abovecon})
    if (*v == nullptr) alloc_ivector_named(v, n, "cells");
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int i = m.mask[r][c];
      m.rightcon[i] = c < cols ? m.mask[r][c + 1] : 0;
      m.leftcon[i] = c > 1 ? m.mask[r][c - 1] : 0;
      m.belowcon[i] = r < rows ? m.mask[r + 1][c] : 0;
      m.abovecon[i] = r > 1 ? m.mask[r - 1][c] : 0;
    }
}

// The aquifer and the soil stores over the grid of build_grid; ground, head
// and bottom uniform.
inline void add_aquifer(model_state &m, const aquifer_case &a) {
  const int n = m.num_cells;
  for (int **v : {&m.gwbound, &m.yes_exfil})
    if (*v == nullptr) alloc_ivector_named(v, n, "cells");
  for (double **v : {&m.ground_elev,
                     &m.elevgw,
                     &m.bottom_elev,
                     &m.gw_ksat,
                     &m.gw_ksat_copy,
                     &m.gw_porosity,
                     &m.gw_porosity_copy,
                     &m.gw_dx,
                     &m.gw_dy,
                     &m.gw_static_flux,
                     &m.gw_recharge_depth,
                     &m.gw_recharge_cum,
                     &m.gw_exfil_depth,
                     &m.soil_wt_depth,
                     &m.soil_layer1_water,
                     &m.soil_layer2_water,
                     &m.soil_zone_water,
                     &m.soil_field_capacity,
                     &m.soil_porosity,
                     &m.theta_resid,
                     &m.gw_inf_redist_theta,
                     &m.surface_et,
                     &m.ov_depth})
    if (*v == nullptr) *v = cells_of(n, "cells");
  m.soil_moist_depth = 100.0;  // cm
  m.soil_layer1_depth = 20.0;  // cm
  for (int i = 1; i <= n; ++i) {
    m.ground_elev[i] = a.ground;
    m.elevgw[i] = a.head;
    m.bottom_elev[i] = a.bottom;
    m.gw_ksat[i] = m.gw_ksat_copy[i] = a.k_m_s;
    m.gw_porosity[i] = m.gw_porosity_copy[i] = a.porosity;
    m.gw_dx[i] = m.gw_dy[i] = m.cell_size;
    m.soil_wt_depth[i] = m.soil_moist_depth;
    m.soil_field_capacity[i] = 0.25;
    m.soil_porosity[i] = 0.45;
    m.theta_resid[i] = 0.05;
    m.soil_layer1_water[i] = 0.3 * m.soil_layer1_depth;
    m.soil_layer2_water[i] = 0.3 * (m.soil_moist_depth - m.soil_layer1_depth);
    m.soil_zone_water[i] = m.soil_layer1_water[i] + m.soil_layer2_water[i];
  }
  m.gw_simulation_on = 1;
  m.water_table_on = 1;
  m.inf_redist_on = 1;
  m.soil_et_withdrawal = 1;
  m.gw_relax_coeff = a.relax;
  m.gw_lsor_con = a.tolerance;
  m.gw_lsor_dir = a.sweep_dir;
  m.super_quiet = 1;
  m.dt_seconds = a.step_s;
  m.time_eps = 1e-3 * a.step_s / 86400.0;
  if (m.sim_time == 0.0) m.sim_time = start_jd;
  m.gw_time_step = a.step_s;
  m.gw_interval = a.step_s / 86400.0;
  m.gw_last_time = m.sim_time;
  m.gw_next_time = m.sim_time + m.gw_interval;
  m.event_active = 1;  // the run is in an event: exfiltration starts none
}

inline std::unique_ptr<model_state> make_aquifer(const aquifer_case &a) {
  auto s = std::make_unique<model_state>();
  build_grid(*s, a.rows, a.cols, a.cell);
  add_aquifer(*s, a);
  return s;
}

// Richards soil of layers of 10, 20 and 30 cm with nodes of 2, 4 and 5 cm
// (5, 10 and 16 nodes down to the bottoms of the layers).
inline constexpr double layer_spacing[4] = {0.0, 2.0, 4.0, 5.0};
inline void layered_soil(soil_layer_record &r, const double (&porosity)[4]) {
  const double thick[4] = {0.0, 10.0, 20.0, 30.0};
  for (int j = 1; j <= 3; ++j) {
    r.sat_cond[j] = 2.0;
    r.porosity[j] = porosity[j];
    r.residual_moisture[j] = 0.05;
    r.init_moisture[j] = 0.2;
    r.wilting_point[j] = 0.08;
    r.field_capacity[j] = 0.25;
    r.thickness[j] = thick[j];
    r.pore_index[j] = 0.4;
    r.air_entry_head[j] = -25.0;
    r.node_spacing[j] = layer_spacing[j];
  }
}

// Advances the clock by the groundwater interval and runs the step, `count` times.
inline void run_steps(model_state &s, int count) {
  for (int k = 0; k < count && global_error.error_flag == 0; ++k) {
    s.sim_time = s.gw_next_time;
    groundwater_step(s);
  }
}

// Water of the aquifer, m3: (head - bottom) x porosity x area over cells.
inline double aquifer_volume(const model_state &s) {
  double v = 0.0;
  for (int i = 1; i <= s.num_cells; ++i)
    v += (s.elevgw[i] - s.bottom_elev[i]) * s.gw_porosity_copy[i] * s.gw_dx[i] * s.gw_dy[i];
  return v;
}

// The grids here are small: more threads would only cost barriers, so the
// tests run on one unless they choose otherwise.
class gw_state_test : public ::testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    threads_ = omp_get_max_threads();
    omp_set_num_threads(1);
  }
  void TearDown() override {
    omp_set_num_threads(threads_);
    wells_free();
    well_table_free();
    global_error = error_record{};
  }
  int threads_ = 1;
};

}  // namespace gw_test
