// Small overland grids built in code: a tilted plane that drains to its
// lower-right corner, with its cells, neighbours, elevations, slopes,
// roughness and outlet set directly on a model_state; the loop that rains on
// it and runs the overland step as the time loop would; and time and
// elevation series made in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "model/model_state.h"
#include "overland/overland.h"

namespace overland_test {

struct plane_case {
  int rows = 8;
  int cols = 8;
  double dx = 10.0;            // m
  double slope = 0.01;         // ground fall per metre along each axis
  double n = 0.03;             // Manning n, s m^-1/3
  double outlet_slope = 0.01;  // m/m
  int scheme = 2;              // ov_scheme
  double dt = 10.0;            // overland step, s
};

inline int cell_at(const plane_case &p, int r, int c) {
  return r * p.cols + c + 1;
}

inline double *vec(int n, const char *name) {
  double *v = nullptr;
  alloc_vector_named(&v, n, name);
  return v;
}

inline int *ivec(int n, const char *name) {
  int *v = nullptr;
  alloc_ivector_named(&v, n, name);
  return v;
}

// A plane whose ground falls `slope` per metre to the right and downwards; the
// outlet is the lower-right cell. The clock is due at the first step.
inline std::unique_ptr<model_state> make_plane(const plane_case &p) {
  auto s = std::make_unique<model_state>();
  const int n = p.rows * p.cols;
  s->num_cells = n;
  s->cell_size = p.dx;
  s->ov_scheme = p.scheme;
  s->ov_depth = vec(n, "ov_depth");
  s->ground_elev = vec(n, "ground_elev");
  s->dist_rough = vec(n, "dist_rough");
  s->roughness_exp = vec(n, "roughness_exp");
  s->retent_dep = vec(n, "retent_dep");
  s->ov_dh = vec(n, "ov_dh");
  s->ov_qx = vec(n, "ov_qx");
  s->ov_qy = vec(n, "ov_qy");
  s->ov_flow_vol_x = vec(n, "ov_flow_vol_x");
  s->ov_flow_vol_y = vec(n, "ov_flow_vol_y");
  s->rightcon = ivec(n, "rightcon");
  s->belowcon = ivec(n, "belowcon");
  s->leftcon = ivec(n, "leftcon");
  s->abovecon = ivec(n, "abovecon");
  s->ov_slope_x = vec(n, "ov_slope_x");
  s->ov_slope_y = vec(n, "ov_slope_y");
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.cols; ++c) {
      const int i = cell_at(p, r, c);
      s->ground_elev[i] = p.slope * p.dx * ((p.rows - 1 - r) + (p.cols - 1 - c));
      s->dist_rough[i] = p.n;
      s->rightcon[i] = c + 1 < p.cols ? cell_at(p, r, c + 1) : 0;
      s->leftcon[i] = c > 0 ? cell_at(p, r, c - 1) : 0;
      s->belowcon[i] = r + 1 < p.rows ? cell_at(p, r + 1, c) : 0;
      s->abovecon[i] = r > 0 ? cell_at(p, r - 1, c) : 0;
    }
  }
  // Ground slopes towards the right and lower neighbours; the last column and
  // row take the slope of the cell before them.
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.cols; ++c) {
      const int i = cell_at(p, r, c);
      const int right = c + 1 < p.cols ? i : i - 1;
      const int below = r + 1 < p.rows ? i : cell_at(p, r - 1 < 0 ? 0 : r - 1, c);
      if (p.cols > 1) s->ov_slope_x[i] = (s->ground_elev[right] - s->ground_elev[right + 1]) / p.dx;
      if (p.rows > 1)
        s->ov_slope_y[i] = (s->ground_elev[below] - s->ground_elev[below + p.cols]) / p.dx;
    }
  }
  // The grid's cell numbers, rows and columns from 1 inside a border of 0.
  s->mask_rows = p.rows;
  s->mask_cols = p.cols;
  alloc_int_matrix_named(&s->mask, p.rows + 1, p.cols + 1, "mask");
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.cols; ++c) s->mask[r + 1][c + 1] = cell_at(p, r, c);
  s->outlet_cell = cell_at(p, p.rows - 1, p.cols - 1);
  s->outlet_slope = p.outlet_slope;
  s->sweep_order = 1;
  s->keep_running = 1;
  s->time_eps = 0.01 / 86400.0;
  s->ov_dt_days = p.dt / 86400.0;
  s->sim_time = 0.0;
  s->ov_last_time = 0.0;
  s->ov_next_time = s->ov_dt_days;
  return s;
}

inline double grid_volume(const model_state &s) {
  double v = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) v += s.ov_depth[i] * s.cell_size * s.cell_size;
  return v;
}

// One pass of the time loop as far as the overland flow goes: the clock, the
// rain of the step on every cell, then the overland step. Gives the rain
// volume put on the grid.
inline double time_step(model_state &s, double rain_rate) {
  s.sim_time += s.ov_dt_days;
  const double depth = rain_rate * s.ov_dt_days * 86400.0;
  s.raining = rain_rate > 0.0 ? 1 : 0;
  if (depth > 0.0)
    for (int i = 1; i <= s.num_cells; ++i) s.ov_depth[i] += depth;
  overland_step(s);
  return depth * s.num_cells * s.cell_size * s.cell_size;
}

// A named time series of (time, value) rows, owned by the series list (the
// model state's destructor frees it).
inline time_series *make_series(const char *name, const std::vector<double> &times,
                                const std::vector<double> &values) {
  time_series *series = ts_new();
  copy_text(series->name, name);
  series->count = static_cast<int>(times.size());
  series->times = static_cast<double *>(std::malloc(times.size() * sizeof(double)));
  series->values = static_cast<double *>(std::malloc(values.size() * sizeof(double)));
  for (std::size_t k = 0; k < times.size(); ++k) {
    series->times[k] = times[k];
    series->values[k] = values[k];
  }
  return series;
}

// A named elevation series of (x, y) rows, owned by the series list
// (es_free_all frees it).
inline elev_series *make_curve(const char *name, const std::vector<double> &x,
                               const std::vector<double> &y) {
  elev_series *curve = es_new();
  copy_text(curve->name, name);
  curve->count = static_cast<int>(x.size());
  curve->x = static_cast<double *>(std::malloc(x.size() * sizeof(double)));
  curve->y = static_cast<double *>(std::malloc(y.size() * sizeof(double)));
  for (std::size_t k = 0; k < x.size(); ++k) {
    curve->x[k] = x[k];
    curve->y[k] = y[k];
  }
  return curve;
}

// Resets the error record that a test's fatal case leaves behind.
class overland_test_base : public ::testing::Test {
 protected:
  void SetUp() override { clear_error(); }
  void TearDown() override {
    clear_error();
    es_free_all();
  }
  static void clear_error() {
    global_error.code = 0;
    global_error.error_flag = 0;
  }
};

}  // namespace overland_test
