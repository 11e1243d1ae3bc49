// Helpers shared by the infiltration and soil-water files: the constants of
// the soil steps and the cell tests (head-boundary, lake and overland-lake
// cells) that every per-cell loop makes.
#pragma once

#include "model/model_state.h"

namespace soil_detail {

constexpr double seconds_per_day = 86400.0;
constexpr double seconds_per_hour = 3600.0;
constexpr double m_per_s_to_cm_per_h = 360000.0;  // m/s to cm/h
constexpr double depth_eps = 1e-16;               // m or cm: more than this counts
constexpr double frozen_index_limit = 83.0;       // frozen-ground index of a frozen cell
constexpr int parallel_min_cells = 4096;          // smaller cell loops stay on one thread
constexpr int cell_term_slots = 4;                // soil_cell_terms a cell, from slots * cell

// Boundary types that hold a prescribed depth while "ov_boundary" is on.
inline bool is_head_type(int type) {
  return type == 2 || type == 3 || type == 9;
}

// Per-cell masks of one loop; null where the switch is off, so the tests
// stay cheap in the hot loops.
struct cell_masks {
  const int *boundary = nullptr;   // boundary_type with ov_boundary_on
  const int *lake = nullptr;       // lake_mask with lakes_on
  const int *olake = nullptr;      // oland_lake_new with olake_on
  const double *frozen = nullptr;  // frozen_ground_index in long-term runs

  bool head_boundary(int i) const { return boundary != nullptr && is_head_type(boundary[i]); }
  bool chan_lake(int i) const { return lake != nullptr && lake[i] > 0; }
  bool ov_lake(int i) const { return olake != nullptr && olake[i] > 0; }
  bool frozen_cell(int i) const { return frozen != nullptr && frozen[i] > frozen_index_limit; }
};

inline cell_masks masks_of(const model_state &s) {
  cell_masks m;
  if (s.ov_boundary_on) m.boundary = s.boundary_type;
  if (s.lakes_on) m.lake = s.chan.lake_mask;
  if (s.olake_on) m.olake = s.oland_lake_new;
  if (s.long_term) m.frozen = s.frozen_ground_index;
  return m;
}

// Threads of a per-cell loop of the soil steps: each thread gets at least
// parallel_min_cells cells (a Green-Ampt cell is a Newton iteration with a
// logarithm per step, so fewer cells than the overland loops need).
inline int soil_threads(int n) {
  return loop_threads(n, parallel_min_cells);
}

// What the cells of a summing loop give: a volume and the first failed cell.
struct cell_outcome {
  double volume = 0.0;
  bool failed = false;
};
struct volume_totals {
  double volume = 0.0;
  int first_failed = 0;  // 0 none
  void add(const volume_totals &later) {
    volume += later.volume;
    if (first_failed == 0) first_failed = later.first_failed;
  }
};

// Runs cell(i) over cells 1..n in parallel blocks (over_cell_blocks): the
// cells' costs differ, dry cells are quick. Gives the sum of the volumes, the
// same on any thread count; `first_failed` is the first failed cell, 0 none.
template <class cell_fn>
double sum_over_cells(int n, const cell_fn &cell, int &first_failed) {
  const volume_totals t =
      over_cell_blocks<volume_totals>(n, parallel_min_cells, [&cell](int i, volume_totals &part) {
        const cell_outcome o = cell(i);
        part.volume += o.volume;
        if (o.failed && part.first_failed == 0) part.first_failed = i;
      });
  first_failed = t.first_failed;
  return t.volume;
}

// Runs the cells first..last of a block through a Newton iteration that
// takes group_type::lanes cells side by side: take(g, l, i) puts cell i into
// lane l of g, or gives false for a cell it has dealt with on its own;
// g.idle(l) leaves a lane out; solve(g) iterates a group, and finish(g, l)
// ends the cell of lane l. The cells are finished in cell order, so the
// first failed cell is the one a cell-by-cell loop would name.
template <class group_type, class take_fn, class solve_fn, class finish_fn>
void in_lane_groups(int first, int last, const take_fn &take, const solve_fn &solve,
                    const finish_fn &finish) {
  group_type g;
  int m = 0;
  const auto run = [&] {
    if (m == 0) return;
    for (int l = m; l < group_type::lanes; ++l) g.idle(l);
    solve(g);
    for (int l = 0; l < m; ++l) finish(g, l);
    m = 0;
  };
  for (int i = first; i <= last; ++i)
    if (take(g, m, i) && ++m == group_type::lanes) run();
  run();
}

// The per-cell and run totals that each infiltration call's depth goes
// into (d = cum_infil - cum_infil_prev of every cell): the arrays, null
// where their switch is off, and the sums of a block of cells.
struct infil_total_arrays {
  const double *cum = nullptr;
  double *prev = nullptr;
  double *depth = nullptr;  // infiltrated_depth
  double *water = nullptr;  // soil_water_input with soil_et_withdrawal
  double *con = nullptr;    // con_infil_volume with overland constituents
  double area = 0.0;        // m2
};
struct depth_totals {
  double volume = 0.0;  // m3
  double depth = 0.0;   // m, summed over the cells
  void add(const depth_totals &later) {
    volume += later.volume;
    depth += later.depth;
  }
};
// False where the model keeps no cumulative depths.
inline bool infil_totals_of(model_state &s, infil_total_arrays &a) {
  if (s.cum_infil == nullptr || s.cum_infil_prev == nullptr) return false;
  a.cum = s.cum_infil;
  a.prev = s.cum_infil_prev;
  a.depth = s.infiltrated_depth;
  a.water = s.soil_et_withdrawal ? s.soil_water_input : nullptr;
  a.con = s.ov_con_trans ? s.con_infil_volume : nullptr;
  a.area = s.cell_size * s.cell_size;
  return true;
}
// Cells first..last in cell order.
inline void add_infil_totals(const infil_total_arrays &a, int first, int last, depth_totals &part) {
  for (int i = first; i <= last; ++i) {
    const double d = a.cum[i] - a.prev[i];
    part.volume += d * a.area;
    part.depth += d;
    if (a.depth != nullptr) a.depth[i] += d;
    if (a.water != nullptr) a.water[i] += d;
    if (a.con != nullptr) a.con[i] += d * a.area;
    a.prev[i] = a.cum[i];
  }
}
// The sums of all cells into the run totals and the sub-basin inputs.
inline void book_infil_totals(model_state &s, const depth_totals &t) {
  s.infil_volume_total += t.volume;
  if (s.sacramento_on) s.basin_input_sum += t.depth;
  if (s.cgw_on) s.cgw_recharge_sum += t.depth;
}

// green_ampt_infil and the call's totals in one pass over the cells, each
// block of cells added up as soon as the model is done with it: the same
// sums in the same order as the model followed by a pass of its own. False
// where the totals are still to be added up (no cell was looked at).
bool green_ampt_with_totals(model_state &state, double dt_s);
// Tests: every ponded Green-Ampt cell goes through the Newton iteration,
// also where a bound shows that it takes all its water whatever the
// iteration gives.
inline bool ga_newton_every_cell = false;

// Soil id of cell i for messages, -1 without a soil map.
inline int soil_id_of(const model_state &s, int i) {
  return s.soiltype != nullptr ? s.soiltype[i] : -1;
}

}  // namespace soil_detail
