// The alternating-direction (ADE) overland scheme: ade_overland_route with its
// step preamble (depth check, 1 / n where faces need it, the stability
// test), the adaptive sub-stepping of ov_scheme 2 (fused sweeps, restarts,
// lake exchange, outlet drain) and the end of step it shares with the
// predictor-corrector form; also cell_kinds, ade_eff_roughness and
// outlet_discharge.
#include "overland/overland_schemes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "overland/overland.h"

namespace {

constexpr double manning_exponent = 5.0 / 3.0;
constexpr double negative_depth_stop = -1e-5;  // m: below it a depth is a failure
constexpr double test_min_substep = 0.1;       // s: shorter sub-steps never count as too large
constexpr double lengthen_factor = 1.4;
constexpr double shorten_factor = 0.6;
constexpr double relaxed_ratio = 0.5;
constexpr int relaxed_calls = 100;
constexpr double remainder_tol = 1e-16;                  // s
constexpr double reuse_margin = 0.001;                   // s
constexpr double min_substep_per_metre = 0.001 / 100.0;  // s per metre of cell size
constexpr double floor_factor = 1.1;  // a sub-step pushed below the minimum is set to 1.1 x it
constexpr double update_share = 0.5;  // of c h: the largest change the update accepts

enum status_code { status_ok = 0, status_large = 1, status_failed = 2 };

// Head-boundary and outlet volumes of one sweep or attempt, m3.
struct boundary_volumes {
  double loss = 0.0;    // given to head-boundary cells
  double gain = 0.0;    // taken from head-boundary cells
  double outlet = 0.0;  // left through the outlet cell
};

// Prints to the console and the summary file.
void print_both(const char *text) {
  print_error_text(error_log, text);
}

// Allocates a zeroed work vector on first use; false after a reported failure.
template <class T>
bool ensure_vector(T *&v, int n, const char *name) {
  if (v != nullptr) return true;
  if constexpr (std::is_same_v<T, int>)
    alloc_ivector_named(&v, n, name);
  else
    alloc_vector_named(&v, n, name);
  if (v != nullptr) return true;
  raise_explained("The overland routing cannot go on without its work array %s.\n", name);
  return false;
}

bool prepare_work(model_state &s, int scheme) {
  if (s.lakes_on && s.chan.num_lakes > 0 &&
      !ensure_vector(s.ade_lake_dv, s.chan.num_lakes, "ade_lake_dv"))
    return false;
  if (s.olake_on && s.num_olakes > 0 &&
      !ensure_vector(s.ade_olake_dv, s.num_olakes, "ade_olake_dv"))
    return false;
  if (!ensure_vector(s.ade_eff_rough, s.num_cells, "ade_eff_rough") ||
      !ensure_vector(s.ade_inv_rough, s.num_cells, "ade_inv_rough") ||
      !ensure_vector(s.ade_block_sums, 3 * ov_block_count(s.num_cells), "ade_block_sums"))
    return false;
  if (scheme == 3) return true;
  if (!ensure_vector(s.ade_saved_depth, s.num_cells, "ade_saved_depth") ||
      !ensure_vector(s.ade_sweep_depth, s.num_cells, "ade_sweep_depth"))
    return false;
  // The neighbour tables are fixed for the run: whether the sub-steps can
  // go row by row, and which rows have all their faces, is decided once.
  if (s.ade_grid_cols == 0) s.ade_grid_cols = ade_grid_columns(s);
  if (s.ade_grid_cols < 0 || s.ade_row_work != nullptr) return true;
  const int threads = ov_threads(s.num_cells);
  const long size = threads * ade_row_slots(s.ade_grid_cols);
  if (size > std::numeric_limits<int>::max()) {
    s.ade_grid_cols = -1;  // the sweeps go block by block instead
    return true;
  }
  const int rows = (s.num_cells + s.ade_grid_cols - 1) / s.ade_grid_cols;
  if (!ensure_vector(s.ade_row_faces, rows, "ade_row_faces")) return false;
  ade_row_face_flags(s, s.ade_grid_cols, s.ade_row_faces);
  if (!ensure_vector(s.ade_row_work, static_cast<int>(size), "ade_row_work")) return false;
  s.ade_row_threads = threads;
  return true;
}

void first_call_constants(model_state &s, double step) {
  s.ade_exponent = manning_exponent;
  s.ade_cell_area = s.cell_size * s.cell_size;
  s.ade_step_ratio = step / s.ade_cell_area;
  s.ade_min_substep = min_substep_per_metre * s.cell_size;
  s.ade_stability_coef = 1.0;
}

// Start-of-step depth check from the first bad cell on; small negative
// depths are set to 0, a NaN or a depth below the stop limit ends the run.
// False after the fatal report.
bool fix_start_depths(model_state &s, int first_bad) {
  double *h = s.ov_depth;
  const int n = s.num_cells;
  for (int i = first_bad > 0 ? first_bad : n + 1; i <= n; ++i) {
    if (std::isnan(h[i])) {
      raise_explained(
          "Overland depth is NaN at beginning of overland routing time step in cell %ld \n"
          "Program stopped.\n",
          static_cast<long>(i));
      return false;
    }
    if (h[i] >= 0.0) continue;
    char text[160];
    std::snprintf(text, sizeof(text),
                  "Negative depth encountered at the beginning of the overland routing time step "
                  "in cell %ld \n",
                  static_cast<long>(i));
    print_both(text);
    if (h[i] < negative_depth_stop) {
      raise_explained("Program stopped.\n");
      return false;
    }
    h[i] = 0.0;
  }
  return true;
}

// Books what one sweep carried across the edges of the lakes.
void book_lake_exchange(model_state &s, int dir, double t) {
  const ov_cell_kinds kinds = cell_kinds(s);
  if (kinds.lake_mask == nullptr && kinds.olake == nullptr) return;
  const int *from = dir == sweep_x ? s.leftcon : s.abovecon;
  const int *to = dir == sweep_x ? s.rightcon : s.belowcon;
  const double *q = dir == sweep_x ? s.ov_qx : s.ov_qy;
  for (int i = 1; i <= s.num_cells; ++i) {
    const int f = from[i];
    const int g = to[i];
    if (kinds.overland_lake(i) && s.ade_olake_dv != nullptr) {
      const int lake = kinds.olake[i];
      if (f > 0 && !kinds.overland_lake(f)) s.ade_olake_dv[lake] += t * q[f];
      if (g > 0 && !kinds.overland_lake(g)) s.ade_olake_dv[lake] -= t * q[i];
    }
    if (kinds.chan_lake(i) && s.ade_lake_dv != nullptr) {
      const int lake = kinds.lake_mask[i];
      if (f > 0 && !kinds.chan_lake(f)) {
        const double vol = t * q[f];
        s.ade_lake_dv[lake] += vol;
        if (vol > 0.0)
          s.chan.lake_in_dv[lake] += vol;
        else
          s.chan.lake_out_dv[lake] -= vol;
      }
      if (g > 0 && !kinds.chan_lake(g)) {
        const double vol = t * q[i];
        s.ade_lake_dv[lake] -= vol;
        if (vol >= 0.0)
          s.chan.lake_out_dv[lake] += vol;
        else
          s.chan.lake_in_dv[lake] -= vol;
      }
    }
  }
}

// The outlet cell the adaptive scheme drains, 0 when it drains none.
int drained_outlet(const model_state &s) {
  const int o = s.outlet_cell;
  if (s.chan_routing_on || o < 1 || o > s.num_cells || cell_kinds(s).head_boundary(o)) return 0;
  return o;
}

// Manning outflow of the outlet cell over t, limited to the water it holds.
void drain_outlet(model_state &s, double *h, double t, double &outlet) {
  const int o = drained_outlet(s);
  if (o == 0) return;
  const double depth = h[o];
  const double vol = t * outlet_discharge(s, depth);
  const double dh = vol / s.ade_cell_area;
  s.ov_dh[o] = dh;
  if (dh <= depth) {
    h[o] = depth - dh;
    outlet += vol;
  } else {
    outlet += s.ade_cell_area * depth;
    h[o] = 0.0;
  }
}

// The first trial sub-step of the call, before its stability test.
double trial_start(const model_state &s, double step) {
  if (s.ade_call_count == 1) return step;
  return step - s.ade_last_substep > reuse_margin ? s.ade_last_substep : step;
}

// Sub-step to start the adaptive step with, from the trial one and the
// stability test of the current state.
double trial_substep(model_state &s, double step, double tau, const ade_start_result &p,
                     long &worst_cell) {
  if (s.ade_call_count == 1) return tau;
  const ade_stability_result &x = p.x;
  const ade_stability_result &y = p.y;
  worst_cell =
      x.largest.ratio > 0.0 ? x.largest.cell : (y.largest.ratio > 0.0 ? y.largest.cell : 0);
  const double r = std::max(x.largest.ratio, y.largest.ratio);
  if (x.flagged || y.flagged) {
    tau /= r;
    if (tau < s.ade_min_substep) tau = floor_factor * s.ade_min_substep;
  } else if (r < relaxed_ratio) {
    if (step - lengthen_factor * tau > -remainder_tol) tau *= lengthen_factor;
    ++s.ade_stable_count;
  }
  if (s.ade_stability_coef < 1.0 && s.ade_stable_count > relaxed_calls) {
    s.ade_stability_coef *= 2.0;
    s.ade_stable_count = 0;
  }
  return tau;
}

void clear_lake_sums(model_state &s) {
  if (s.lakes_on && s.ade_lake_dv != nullptr) {
    for (int lake = 1; lake <= s.chan.num_lakes; ++lake) {
      s.chan.lake_in_dv[lake] = 0.0;
      s.chan.lake_out_dv[lake] = 0.0;
      s.ade_lake_dv[lake] = 0.0;
    }
  }
  if (s.olake_on && s.ade_olake_dv != nullptr)
    for (int lake = 1; lake <= s.num_olakes; ++lake) s.ade_olake_dv[lake] = 0.0;
}

// One attempt over the whole step; false when a sweep failed (tau and c have
// then been halved for the next attempt). ov_depth keeps the depths of the
// step start until the attempt succeeds: the first sweep of a sub-step goes
// from them (then from ade_saved_depth) into ade_sweep_depth, the second into
// ade_saved_depth, and at the end the two arrays trade places, so ov_depth
// holds the new depths and ade_saved_depth those of the start.
bool run_attempt(model_state &s, double step, int order, bool exponent, double &tau,
                 boundary_volumes &v) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const bool lakes = kinds.lake_mask != nullptr || kinds.olake != nullptr;
  const bool by_rows = s.ade_grid_cols > 0 && !lakes && kinds.boundary == nullptr && !exponent &&
                       !ade_two_sweeps && !ade_needs_inv_rough(s);
  const int outlet = drained_outlet(s);
  ade_sweep_plan plan;
  plan.area = s.ade_cell_area;
  plan.limit = update_share * s.ade_stability_coef;
  plan.exponent = exponent;
  plan.dh = s.ov_dh;
  plan.outlet = outlet;
  plan.outlet_booked = s.chan_routing_on ? 0 : s.outlet_cell;
  double accepted_outlet = outlet > 0 ? s.ov_depth[outlet] : 0.0;
  int worst = status_ok;
  double remaining = step;
  bool first = true;
  while (remaining > remainder_tol) {
    if (worst == status_large) {
      tau *= shorten_factor;
      if (tau < s.ade_min_substep) tau = floor_factor * s.ade_min_substep;
    }
    s.ade_last_substep = tau;
    remaining -= tau;
    double t = tau;
    if (remaining < 0.5 * tau) {
      t = tau + remaining;
      remaining = 0.0;
    }
    ++s.ade_substep_count;
    const bool last_substep = remaining == 0.0;
    plan.t = t;
    plan.ratio = t / s.ade_cell_area;
    plan.long_enough = t > test_min_substep;
    plan.first_substep = first;
    worst = status_ok;
    if (by_rows) {
      // Both sweeps in one pass, into ade_sweep_depth; the arrays then trade
      // places, so the new depths are in ade_saved_depth as after two sweeps.
      plan.h_old = first ? s.ov_depth : s.ade_saved_depth;
      plan.h_new = s.ade_sweep_depth;
      plan.write_q = last_substep;
      plan.write_dh = last_substep;
      plan.outlet_sweep_depth = accepted_outlet;
      const int status = ade_row_substep(s, plan, order == 1);
      if (status == status_failed) {
        tau = t / 2.0;
        s.ade_stable_count = 0;
        s.ade_stability_coef /= 2.0;
        return false;
      }
      worst = status;
      std::swap(s.ade_saved_depth, s.ade_sweep_depth);
      if (outlet > 0) accepted_outlet = s.ade_saved_depth[outlet];
    }
    for (int k = 0; k < 2 && !by_rows; ++k) {
      const int dir = (order == 1) == (k == 0) ? sweep_x : sweep_y;
      plan.dir = dir;
      plan.h_old = k == 1 ? s.ade_sweep_depth : (first ? s.ov_depth : s.ade_saved_depth);
      plan.h_new = k == 0 ? s.ade_sweep_depth : s.ade_saved_depth;
      plan.from = dir == sweep_x ? s.leftcon : s.abovecon;
      plan.q = dir == sweep_x ? s.ov_qx : s.ov_qy;
      plan.vol = dir == sweep_x ? s.ov_flow_vol_x : s.ov_flow_vol_y;
      // The y discharges feed the next row; the x ones the next cell, which
      // takes them from the sweep itself. What is kept is the last sweep's.
      plan.write_q = lakes || dir == sweep_y || last_substep;
      plan.write_dh = last_substep && k == 1;
      plan.outlet_sweep_depth = accepted_outlet;
      const ade_sweep_result r = ade_fused_sweep(s, plan);
      if (r.status == status_failed) {
        tau = t / 2.0;
        s.ade_stable_count = 0;
        s.ade_stability_coef /= 2.0;
        return false;
      }
      worst = std::max(worst, r.status);
      v.loss += r.loss;
      v.gain += r.gain;
      v.outlet += r.outlet;
      if (lakes) book_lake_exchange(s, dir, t);
      if (outlet > 0) accepted_outlet = plan.h_new[outlet];
    }
    first = false;
    drain_outlet(s, s.ade_saved_depth, t, v.outlet);
  }
  if (!first) std::swap(s.ov_depth, s.ade_saved_depth);
  return true;
}

// The adaptive form, after the start pass; false after a reported stop.
bool adaptive_step(model_state &s, double step, int order, double tau, bool exponent,
                   long worst_cell, double &outlet, double &loss, double &gain) {
  // A step without sub-steps moves nothing: its face volumes are 0.
  if (!(step > remainder_tol)) {
    const ov_cell_kinds kinds = cell_kinds(s);
    for (int i = 1; i <= s.num_cells; ++i)
      if (!kinds.lake(i)) s.ov_flow_vol_x[i] = s.ov_flow_vol_y[i] = 0.0;
  }
  s.ov_qx[0] = 0.0;  // the face of a missing neighbour
  s.ov_qy[0] = 0.0;
  boundary_volumes v;
  for (;;) {
    clear_lake_sums(s);
    if (tau < s.ade_min_substep) {
      raise_explained(
          "The ADE overland routing time step is getting really small\n"
          "Your time step is %lf seconds \n"
          "Minimum time step allowed for your problem is %lf seconds \n"
          "The biggest instability problem was encountered at cell %ld \n"
          "Reduce the model time step by a factor of 2 and try again.\n"
          "Program stopped.\n",
          tau, s.ade_min_substep, worst_cell);
      return false;
    }
    v = boundary_volumes{};
    if (run_attempt(s, step, order, exponent, tau, v)) break;
  }

  if (s.lakes_on && s.ade_lake_dv != nullptr)
    for (int lake = 1; lake <= s.chan.num_lakes; ++lake)
      s.chan.lake_volume[lake] += s.ade_lake_dv[lake];
  if (s.olake_on && s.ade_olake_dv != nullptr)
    for (int lake = 1; lake <= s.num_olakes; ++lake)
      s.olake_records.data[lake].exchange_volume += s.ade_olake_dv[lake];
  outlet += v.outlet;
  loss += v.loss;
  gain += v.gain;
  return true;
}

}  // namespace

ov_cell_kinds cell_kinds(const model_state &state) {
  ov_cell_kinds kinds;
  if (state.lakes_on) kinds.lake_mask = state.chan.lake_mask;
  if (state.olake_on) kinds.olake = state.oland_lake_new;
  if (state.ov_boundary_on) kinds.boundary = state.boundary_type;
  return kinds;
}

void ade_eff_roughness(model_state &state, const double *h) {
  apply_rough_exp(1, state.num_cells, state.dist_rough, state.roughness_exp, h,
                  state.ade_eff_rough);
}

double outlet_discharge(const model_state &state, double h) {
  const int o = state.outlet_cell;
  if (!(h > 0.0) || !(state.outlet_slope > 0.0)) return 0.0;
  const double n = state.dist_rough[o] * std::exp(-state.roughness_exp[o] * h);
  return std::pow(h, state.ade_exponent) / n * std::sqrt(state.outlet_slope) * state.cell_size;
}

double ade_overland_route(model_state &state, double step, int scheme, int sweep_order) {
  if (!prepare_work(state, scheme)) return -1.0;
  if (state.ade_call_count == 0) first_call_constants(state, step);
  ++state.ade_call_count;
  const bool adaptive = scheme != 3;
  const double tau = adaptive ? trial_start(state, step) : 0.0;
  // The plain faces of the adaptive sweeps divide by n themselves.
  const bool fill_inv = !adaptive || ade_needs_inv_rough(state);
  const ade_start_result pass =
      ade_start_pass(state, adaptive && state.ade_call_count > 1 ? tau : 0.0, fill_inv);
  if (!fix_start_depths(state, pass.first_bad)) return -1.0;

  double outlet = 0.0;
  double loss = 0.0;
  double gain = 0.0;
  bool done;
  if (adaptive) {
    long worst_cell = 0;
    const double first_tau = trial_substep(state, step, tau, pass, worst_cell);
    done = adaptive_step(state, step, sweep_order, first_tau, pass.exponent, worst_cell, outlet,
                         loss, gain);
  } else {
    done = ade_pc_route(state, step, sweep_order, pass.exponent, outlet, loss, gain);
  }
  if (!done) return -1.0;

  if (state.low_spot_on) {
    double weir_loss = 0.0;
    double weir_gain = 0.0;
    dike_weir_flow(state, step, weir_loss, weir_gain);
    loss += weir_loss;
    gain += weir_gain;
  }
  state.head_bound_loss_volume += loss;
  state.head_bound_gain_volume += gain;
  return outlet;
}
