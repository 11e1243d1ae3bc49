// Overland boundary cells: update_ov_boundary_values sets each boundary
// cell's value for the interval; apply_ov_boundaries applies the normal-depth,
// head, discharge and rating-curve boundaries once per overland interval and
// adds what crosses them to the six boundary totals. The type-9 cells of an
// XY inset input take their depths first.
#include "overland/overland_schemes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double manning_exponent = 1.666667;
constexpr double cfs_to_cms = 0.0283168466;  // m3/s per ft3/s
constexpr double head_eps = 1e-8;            // m: smaller head differences move nothing
constexpr double inflow_eps = -1e-16;        // m: a discharge depth above it adds water
constexpr double depth_eps = 1e-16;          // m
constexpr int receiver_type = 99;            // takes or gives the rating-curve exchange
constexpr int face_count = 4;

// The six totals of one application, m3.
struct boundary_sums {
  double head_loss = 0.0;
  double head_gain = 0.0;
  double slope = 0.0;
  double flow_gain = 0.0;
  double flow_loss = 0.0;
  double flow_unmet = 0.0;
};

// Lake on links of a cell, 0 none.
int lake_of(const model_state &s, int i) {
  return s.lakes_on && s.chan.lake_mask != nullptr ? s.chan.lake_mask[i] : 0;
}

// Water-surface elevation of a cell: its lake's level or depth + ground.
double surface_of(const model_state &s, int i) {
  const int lake = lake_of(s, i);
  return lake > 0 ? s.chan.lake_elev[lake] : s.ov_depth[i] + s.ground_elev[i];
}

// Rating value at x; a negative value moves nothing.
double rating(const model_state &s, int i, double x) {
  elev_series *curve = s.ov_boundary_records[i].rating_curve;
  return std::max(es_value(x, curve), 0.0);
}

// Moves q (m over one cell area) from the giver to the receiver, limited to
// what the giver holds: a cell's depth, a lake's volume.
void transfer(model_state &s, int from, int to, double q) {
  const double area = s.cell_size * s.cell_size;
  const int from_lake = lake_of(s, from);
  if (from_lake > 0) {
    double v = std::min(q * area, std::max(s.chan.lake_volume[from_lake], 0.0));
    v = std::max(v, 0.0);
    s.chan.lake_volume[from_lake] -= v;
    s.chan.lake_out_dv[from_lake] += v;
    q = v / area;
  } else {
    q = std::max(std::min(q, s.ov_depth[from]), 0.0);
    s.ov_depth[from] -= q;
  }
  const int to_lake = lake_of(s, to);
  if (to_lake > 0) {
    s.chan.lake_volume[to_lake] += q * area;
    s.chan.lake_in_dv[to_lake] += q * area;
  } else {
    s.ov_depth[to] += q;
  }
}

void face_cells(const model_state &s, int i, int cells[face_count + 1]) {
  cells[0] = 0;
  cells[1] = s.abovecon[i];
  cells[2] = s.rightcon[i];
  cells[3] = s.belowcon[i];
  cells[4] = s.leftcon[i];
}

bool receiver(const model_state &s, int c) {
  return c > 0 && s.boundary_type[c] == receiver_type;
}

// Normal-depth outflow through the open edge faces.
void slope_cell(model_state &s, int i, double t, boundary_sums &sum) {
  const int open =
      (s.rightcon[i] == 0) + (s.leftcon[i] == 0) + (s.abovecon[i] == 0) + (s.belowcon[i] == 0);
  const double slope = s.ov_boundary_value[i];
  if (open == 0 || !(slope > 0.0)) return;
  const double dx = s.cell_size;
  const double area = dx * dx;
  const double n = s.ov_boundary_eff_rough[i];
  const int lake = lake_of(s, i);
  if (lake > 0) {
    // A level below the ground gives no head.
    const double head = std::max(s.chan.lake_elev[lake] - s.ground_elev[i], 0.0);
    double q = std::pow(head, manning_exponent) * std::sqrt(slope) * dx / n * t;
    q = std::min(q, std::max(s.chan.lake_volume[lake], 0.0));
    sum.slope += q;
    s.chan.lake_out_dv[lake] += q;
    s.chan.lake_volume[lake] -= q;
    return;
  }
  const double h = s.ov_depth[i];
  if (!(h > 0.0)) return;
  const double d = std::sqrt(slope) * std::pow(h, manning_exponent) * dx / n * t / area;
  if (open * d > h) {
    sum.slope += h * area;
    s.ov_depth[i] = 0.0;
  } else {
    s.ov_depth[i] = h - d;
    sum.slope += d * area;
  }
}

// Discharge into (or out of) the cell, types 4 and 5.
void discharge_cell(model_state &s, int i, double t, boundary_sums &sum) {
  const double area = s.cell_size * s.cell_size;
  const double q =
      s.boundary_type[i] == 4 ? s.ov_boundary_value[i] * cfs_to_cms : s.ov_boundary_value[i];
  const int lake = lake_of(s, i);
  if (lake > 0) {
    double v = q * t;
    if (v < 0.0 && -v > s.chan.lake_volume[lake]) v = -s.chan.lake_volume[lake];
    s.chan.lake_volume[lake] += v;
    if (q > 0.0) {
      sum.flow_gain += v;
      s.chan.lake_in_dv[lake] += v;
    } else {
      sum.flow_loss += std::fabs(v);
      s.chan.lake_out_dv[lake] += std::fabs(v);
    }
    return;
  }
  const double d = q * t / area;
  if (d >= inflow_eps) {
    s.ov_depth[i] += d;
    sum.flow_gain += q * t;
    return;
  }
  const double h = s.ov_depth[i];
  if (std::fabs(d) > h) {
    s.ov_depth[i] = 0.0;
    sum.flow_unmet += (std::fabs(d) - h) * area;
    sum.flow_loss += h * area;
  } else {
    s.ov_depth[i] = h + d;
    sum.flow_loss += std::fabs(d) * area;
  }
}

// Two-way exchange with the neighbouring receivers: inflow faces first, then
// outflow faces, every head difference taken before any transfer.
void rating_exchange_cell(model_state &s, int i, double t) {
  const double area = s.cell_size * s.cell_size;
  int cells[face_count + 1];
  int dir[face_count + 1] = {};
  double head[face_count + 1] = {};
  face_cells(s, i, cells);
  const double level = surface_of(s, i);
  bool inflow = false;
  bool outflow = false;
  for (int k = 1; k <= face_count; ++k) {
    if (!receiver(s, cells[k])) continue;
    head[k] = level - surface_of(s, cells[k]);
    if (head[k] > head_eps) {
      dir[k] = 1;
      outflow = true;
    } else if (head[k] < -head_eps) {
      dir[k] = -1;
      inflow = true;
    }
  }
  if (inflow)
    for (int k = 1; k <= face_count; ++k)
      if (dir[k] == -1)
        transfer(s, cells[k], i, std::min(rating(s, i, -head[k]) * t / area, std::fabs(head[k])));
  if (outflow)
    for (int k = 1; k <= face_count; ++k)
      if (dir[k] == 1)
        transfer(s, i, cells[k], std::min(rating(s, i, head[k]) * t / area, head[k]));
}

// Outflow to every neighbouring receiver at the cell's depth.
void rating_outflow_cell(model_state &s, int i, double t) {
  const double area = s.cell_size * s.cell_size;
  int cells[face_count + 1];
  face_cells(s, i, cells);
  const int lake = lake_of(s, i);
  auto depth = [&]() {
    return lake > 0 ? s.chan.lake_elev[lake] - s.ground_elev[i] : s.ov_depth[i];
  };
  if (!(depth() > depth_eps)) return;
  for (int k = 1; k <= face_count; ++k)
    if (receiver(s, cells[k])) transfer(s, i, cells[k], rating(s, i, depth()) * t / area);
}

// Sets a type-9 cell to the depth v (not below 0) and books the change.
void set_xy_depth(model_state &s, int cell, double v, boundary_sums &sum) {
  const double area = s.cell_size * s.cell_size;
  v = std::max(v, 0.0);
  const double d = v - s.ov_depth[cell];
  if (d < 0.0)
    sum.head_loss -= d * area;
  else
    sum.head_gain += d * area;
  s.ov_depth[cell] = v;
}

bool cell_in_grid(const model_state &s, int cell, const char *what, int k) {
  if (cell >= 1 && cell <= s.num_cells) return true;
  raise_explained("Error: the XY overland %s %d names cell %d, outside 1 to %d.\n", what, k, cell,
                  s.num_cells);
  return false;
}

bool series_failed() {
  return global_error.error_flag != 0 || global_error.code != 0;
}

// The XY inset input sets the depths of its overland points' cells and of its
// interpolated overland cells (weighted mean of their points' series) to the
// series values at the current time; the volume this gives or takes starts
// the call's head totals. False after a reported error.
bool apply_xy_depths(model_state &s, boundary_sums &sum) {
  if (!s.xy_ov_depth_input_on) return true;
  const xy_input &xy = s.run_params.xy_input;
  const double t = s.sim_time;
  for (int k = 1; k <= xy.num_ovpts; ++k) {
    const int cell = xy.ovpts[k - 1].cell;
    if (!cell_in_grid(s, cell, "boundary point", k)) return false;
    const double v = ts_value(t, xy.ovpts[k - 1].series);
    if (series_failed()) return false;
    set_xy_depth(s, cell, v, sum);
  }
  for (int j = 1; j <= s.xy_ov_interp.count; ++j) {
    const xy_ov_interp_cell &c = s.xy_ov_interp[j];
    if (!cell_in_grid(s, c.cell, "interpolated cell", j)) return false;
    double weighted = 0.0;
    double weights = 0.0;
    for (int p = 1; p <= std::min(c.point_count, xy_interp_max_points); ++p) {
      weighted += c.weight[p] * ts_value(t, c.series[p]);
      if (series_failed()) return false;
      weights += c.weight[p];
    }
    // A cell without weighted points keeps its depth.
    if (weights > 0.0) set_xy_depth(s, c.cell, weighted / weights, sum);
  }
  return true;
}

bool prepare_work(model_state &s) {
  const int n = s.num_cells;
  if (s.ov_boundary_value == nullptr) {
    alloc_vector_named(&s.ov_boundary_value, n, "ov_boundary_value");
    if (s.ov_boundary_value == nullptr) return false;
  }
  if (s.ov_boundary_eff_rough == nullptr) {
    alloc_vector_named(&s.ov_boundary_eff_rough, n, "ov_boundary_eff_rough");
    if (s.ov_boundary_eff_rough == nullptr) return false;
  }
  return true;
}

// Cells of types 6 and 7 need their rating curves.
bool curves_ready(const model_state &s) {
  for (int i = 1; i <= s.num_cells; ++i) {
    const int type = s.boundary_type[i];
    if (type != 6 && type != 7) continue;
    if (s.ov_boundary_records.data == nullptr || s.ov_boundary_records[i].rating_curve == nullptr) {
      raise_explained("Error: overland boundary cell %d of type %d has no rating curve.\n", i,
                      type);
      return false;
    }
  }
  return true;
}

}  // namespace

void update_ov_boundary_values(model_state &state) {
  if (state.boundary_type == nullptr || state.ov_boundary_param == nullptr || !prepare_work(state))
    return;
  const int *type = state.boundary_type;
  const double *param = state.ov_boundary_param;
  double *value = state.ov_boundary_value;
  // Serial: a series lookup moves the series' cursor and may report an error.
  for (int i = 1; i <= state.num_cells; ++i) {
    const int b = type[i];
    if (b < 1 || b > 5) {
      value[i] = 0.0;
    } else if (b <= 2) {
      if (state.ov_boundary_call_count == 0) value[i] = param[i];
    } else {
      value[i] = ts_value_by_index(static_cast<int>(param[i]), state.sim_time);
    }
  }
  ++state.ov_boundary_call_count;
}

void apply_ov_boundaries(model_state &state, double t) {
  model_state &s = state;
  if (s.boundary_type == nullptr || !prepare_work(s)) return;
  if (s.ov_boundary_apply_count == 0 && !curves_ready(s)) return;
  const double area = s.cell_size * s.cell_size;
  boundary_sums sum;
  if (!apply_xy_depths(s, sum)) return;
  apply_rough_exp(1, s.num_cells, s.dist_rough, s.roughness_exp, s.ov_depth,
                  s.ov_boundary_eff_rough);
  for (int i = 1; i <= s.num_cells; ++i) {
    switch (s.boundary_type[i]) {
      case 1:
        slope_cell(s, i, t, sum);
        break;
      case 2:
        if (s.ov_boundary_apply_count == 0) {
          // The initial head replaces what the cell held.
          const double h = std::max(s.ov_boundary_value[i] - s.ground_elev[i], 0.0);
          const double dv = (h - s.ov_depth[i]) * area;
          s.ov_depth[i] = h;
          if (dv >= 0.0)
            sum.flow_gain += dv;
          else
            sum.flow_loss -= dv;
        }
        break;
      case 3: {
        if (lake_of(s, i) > 0) break;
        const double h = std::max(s.ov_boundary_value[i] - s.ground_elev[i], 0.0);
        const double dv = (h - s.ov_depth[i]) * area;
        s.ov_depth[i] = h;
        if (dv >= 0.0)
          sum.head_gain += dv;
        else
          sum.head_loss -= dv;
        break;
      }
      case 4:
      case 5:
        discharge_cell(s, i, t, sum);
        break;
      case 6:
        rating_exchange_cell(s, i, t);
        break;
      case 7:
        rating_outflow_cell(s, i, t);
        break;
      default:
        break;
    }
  }
  ++s.ov_boundary_apply_count;
  s.head_bound_loss_volume += sum.head_loss;
  s.head_bound_gain_volume += sum.head_gain;
  s.slope_bound_volume += sum.slope;
  s.flow_bound_gain_volume += sum.flow_gain;
  s.flow_bound_loss_volume += sum.flow_loss;
  s.flow_bound_unmet_volume += sum.flow_unmet;
}
