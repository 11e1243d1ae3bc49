// The alternating-direction (ADE) overland scheme: ade_overland_route with its
// step preamble, the adaptive sub-stepping of ov_scheme 2 (stability test,
// depth update, restarts, lake exchange, outlet drain) and the end of step it
// shares with the predictor-corrector form; also cell_kinds,
// ade_eff_roughness and outlet_discharge.
#include "overland/overland_schemes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "overland/overland.h"

namespace {

constexpr double manning_exponent = 5.0 / 3.0;
constexpr double negative_depth_stop = -1e-5;   // m: below it a depth is a failure
constexpr double small_negative_depth = -1e-8;  // m: below it a clipped depth shortens the step
constexpr double test_min_depth = 0.01;         // m: shallower cells are left out of the tests
constexpr double test_min_substep = 0.1;        // s: shorter sub-steps never count as too large
constexpr double lengthen_factor = 1.4;
constexpr double shorten_factor = 0.6;
constexpr double relaxed_ratio = 0.5;
constexpr int relaxed_calls = 100;
constexpr double remainder_tol = 1e-16;                  // s
constexpr double reuse_margin = 0.001;                   // s
constexpr double min_substep_per_metre = 0.001 / 100.0;  // s per metre of cell size
constexpr double floor_factor = 1.1;      // a sub-step pushed below the minimum is set to 1.1 x it
constexpr double stability_share = 0.25;  // of c h: the largest change the test accepts
constexpr double update_share = 0.5;      // of c h: the largest change the update accepts

enum status_code { status_ok = 0, status_large = 1, status_failed = 2 };

// Head-boundary and outlet volumes of one sweep or attempt, m3.
struct boundary_volumes {
  double loss = 0.0;    // given to head-boundary cells
  double gain = 0.0;    // taken from head-boundary cells
  double outlet = 0.0;  // left through the outlet cell
};

// Largest change ratio of a stability test and the first cell that reaches it.
struct ratio_at {
  double ratio;
  int cell;
};

inline ratio_at larger_ratio(const ratio_at &a, const ratio_at &b) {
  if (b.ratio > a.ratio) return b;
  if (b.ratio == a.ratio && b.cell != 0 && (a.cell == 0 || b.cell < a.cell)) return b;
  return a;
}

// clang-format off
#pragma omp declare reduction(first_max : ratio_at : omp_out = larger_ratio(omp_out, omp_in)) \
    initializer(omp_priv = ratio_at{0.0, 0})
// clang-format on

struct stability_result {
  bool flagged = false;
  ratio_at largest = {0.0, 0};
};

// Prints to the console and the summary file.
void print_both(const char *text) {
  print_error_text(error_log, text);
}

// Allocates a zeroed work vector on first use; false after a reported failure.
bool ensure_vector(double *&v, int n, const char *name) {
  if (v != nullptr) return true;
  alloc_vector_named(&v, n, name);
  if (v != nullptr) return true;
  raise_explained("The overland routing cannot go on without its work array %s.\n", name);
  return false;
}

bool prepare_work(model_state &s) {
  if (s.lakes_on && s.chan.num_lakes > 0 &&
      !ensure_vector(s.ade_lake_dv, s.chan.num_lakes, "ade_lake_dv"))
    return false;
  if (s.olake_on && s.num_olakes > 0 &&
      !ensure_vector(s.ade_olake_dv, s.num_olakes, "ade_olake_dv"))
    return false;
  return ensure_vector(s.ade_eff_rough, s.num_cells, "ade_eff_rough");
}

void first_call_constants(model_state &s, double step) {
  s.ade_exponent = manning_exponent;
  s.ade_cell_area = s.cell_size * s.cell_size;
  s.ade_step_ratio = step / s.ade_cell_area;
  s.ade_min_substep = min_substep_per_metre * s.cell_size;
  s.ade_stability_coef = 1.0;
}

// Start-of-step depth check; small negative depths are set to 0, a NaN or a
// depth below the stop limit ends the run. False after the fatal report.
bool check_start_depths(model_state &s) {
  double *h = s.ov_depth;
  const int n = s.num_cells;
  int first_bad = n + 1;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(h)                                           \
    firstprivate(n)                                     \
    reduction(min : first_bad)                          \
    if (n > ov_parallel_min_cells)
  // clang-format on
  for (int i = 1; i <= n; ++i)
    if (!(h[i] >= 0.0)) first_bad = std::min(first_bad, i);

  for (int i = first_bad; i <= n; ++i) {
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

// Change ratio |dh| / (0.25 c h) over the cells that the test looks at, with
// the face discharges as they stand; dh goes to ov_dh.
stability_result stability_check(model_state &s, int dir, double t) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const int *from = dir == sweep_x ? s.leftcon : s.abovecon;
  const double *q = dir == sweep_x ? s.ov_qx : s.ov_qy;
  const double *h = s.ov_depth;
  double *dh_out = s.ov_dh;
  const int n = s.num_cells;
  const double ratio = t / s.ade_cell_area;
  const double limit = stability_share * s.ade_stability_coef;
  const bool long_enough = t > test_min_substep;
  ratio_at largest{0.0, 0};
  int flagged = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, from, q, h, dh_out)                   \
    firstprivate(n, ratio, limit, long_enough)          \
    reduction(first_max : largest)                      \
    reduction(max : flagged)                            \
    if (n > ov_parallel_min_cells)
  // clang-format on
  for (int i = 1; i <= n; ++i) {
    if (kinds.lake(i) || h[i] <= test_min_depth) continue;
    if (kinds.boundary != nullptr && kinds.boundary[i] >= 2 &&
        (kinds.boundary[i] <= 5 || kinds.boundary[i] == 9))
      continue;
    const double dh = ratio * (q[from[i]] - q[i]);
    dh_out[i] = dh;
    const double allowed = limit * h[i];
    const double change = std::fabs(dh) / allowed;
    if (change > largest.ratio) largest = ratio_at{change, i};
    if (long_enough && std::fabs(dh) > allowed) flagged = 1;
  }
  stability_result result;
  result.flagged = flagged != 0;
  result.largest = largest;
  return result;
}

// Applies one direction's face discharges over t; returns the status and
// adds the head-boundary and outlet volumes (none after a failure). Also
// keeps ade_sweep_depth and the face volumes of the attempt.
int depth_update(model_state &s, int dir, double t, boundary_volumes &v) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const int *from = dir == sweep_x ? s.leftcon : s.abovecon;
  const double *q = dir == sweep_x ? s.ov_qx : s.ov_qy;
  double *flow_vol = dir == sweep_x ? s.ov_flow_vol_x : s.ov_flow_vol_y;
  double *h = s.ov_depth;
  double *sweep = s.ade_sweep_depth;
  double *dh_out = s.ov_dh;
  const int n = s.num_cells;
  const double area = s.ade_cell_area;
  const double ratio = t / area;
  const double limit = update_share * s.ade_stability_coef;
  const bool long_enough = t > test_min_substep;
  const int outlet_cell = s.chan_routing_on ? 0 : s.outlet_cell;
  int status = status_ok;
  double loss = 0.0;
  double gain = 0.0;
  double outlet = 0.0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none)              \
    shared(kinds, from, q, flow_vol, h, sweep, dh_out)               \
    firstprivate(n, area, ratio, t, limit, long_enough, outlet_cell) \
    reduction(max : status)                                          \
    reduction(+ : loss, gain, outlet)                                \
    if (n > ov_parallel_min_cells)
  // clang-format on
  for (int i = 1; i <= n; ++i) {
    if (kinds.lake(i)) continue;
    const double dh = (q[from[i]] - q[i]) * ratio;
    dh_out[i] = dh;
    flow_vol[i] += q[i] * t;
    if (kinds.head_boundary(i)) {
      const double vol = dh * area;
      if (i == outlet_cell)
        outlet += vol;
      else if (vol > 0.0)
        loss += vol;
      else
        gain -= vol;
      sweep[i] = h[i];
      continue;
    }
    double depth = h[i] + dh;
    int cell_status = status_ok;
    if (std::isnan(depth)) {
      cell_status = status_failed;
    } else if (depth < 0.0) {
      if (depth < negative_depth_stop)
        cell_status = status_failed;
      else if (depth < small_negative_depth)
        cell_status = status_large;
      depth = 0.0;
    }
    if (cell_status == status_ok && long_enough && sweep[i] > test_min_depth &&
        std::fabs(dh) > limit * sweep[i])
      cell_status = status_large;
    h[i] = depth;
    sweep[i] = depth;
    status = std::max(status, cell_status);
  }
  if (status == status_failed) return status;
  v.loss += loss;
  v.gain += gain;
  v.outlet += outlet;
  return status;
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

// Manning outflow of the outlet cell over t, limited to the water it holds.
void drain_outlet(model_state &s, double t, double &outlet) {
  const int o = s.outlet_cell;
  if (s.chan_routing_on || o < 1 || o > s.num_cells || cell_kinds(s).head_boundary(o)) return;
  const double depth = s.ov_depth[o];
  const double vol = t * outlet_discharge(s, depth);
  const double dh = vol / s.ade_cell_area;
  s.ov_dh[o] = dh;
  if (dh <= depth) {
    s.ov_depth[o] = depth - dh;
    outlet += vol;
  } else {
    outlet += s.ade_cell_area * depth;
    s.ov_depth[o] = 0.0;
  }
}

// Copies the depths of the cells outside lakes into `to` (and `also`), and
// clears the face volumes of the step.
void save_depths(model_state &s, const double *from, double *to, double *also) {
  const ov_cell_kinds kinds = cell_kinds(s);
  double *vx = s.ov_flow_vol_x;
  double *vy = s.ov_flow_vol_y;
  const int n = s.num_cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, from, to, also, vx, vy)               \
    firstprivate(n)                                     \
    if (n > ov_parallel_min_cells)
  // clang-format on
  for (int i = 1; i <= n; ++i) {
    if (kinds.lake(i)) continue;
    const double depth = from[i];
    to[i] = depth;
    also[i] = depth;
    vx[i] = 0.0;
    vy[i] = 0.0;
  }
}

// Sub-step to start the adaptive step with, from the last one and the
// stability test of the current state.
double trial_substep(model_state &s, double step, long &worst_cell) {
  double tau = step;
  if (s.ade_call_count == 1) return tau;
  if (step - s.ade_last_substep > reuse_margin) tau = s.ade_last_substep;
  const stability_result y = stability_check(s, sweep_y, tau);
  const stability_result x = stability_check(s, sweep_x, tau);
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
// then been halved for the next attempt).
bool run_attempt(model_state &s, double step, int order, double &tau, boundary_volumes &v) {
  int worst = status_ok;
  double remaining = step;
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
    worst = status_ok;
    for (int k = 0; k < 2; ++k) {
      const int dir = (order == 1) == (k == 0) ? sweep_x : sweep_y;
      ade_eff_roughness(s, s.ov_depth);
      if (dir == sweep_x)
        ade_flux_x(s, s.ov_depth);
      else
        ade_flux_y(s, s.ov_depth);
      const int status = depth_update(s, dir, t, v);
      if (status == status_failed) {
        tau = t / 2.0;
        s.ade_stable_count = 0;
        s.ade_stability_coef /= 2.0;
        return false;
      }
      worst = std::max(worst, status);
      book_lake_exchange(s, dir, t);
    }
    drain_outlet(s, t, v.outlet);
  }
  return true;
}

// The adaptive form; false after a reported stop.
bool adaptive_step(model_state &s, double step, int order, double &outlet, double &loss,
                   double &gain) {
  if (!ensure_vector(s.ade_saved_depth, s.num_cells, "ade_saved_depth") ||
      !ensure_vector(s.ade_sweep_depth, s.num_cells, "ade_sweep_depth"))
    return false;
  long worst_cell = 0;
  double tau = trial_substep(s, step, worst_cell);
  save_depths(s, s.ov_depth, s.ade_saved_depth, s.ade_sweep_depth);

  boundary_volumes v;
  for (bool restart = false;; restart = true) {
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
    // The first attempt starts from the depths just saved.
    if (restart) save_depths(s, s.ade_saved_depth, s.ov_depth, s.ade_sweep_depth);
    v = boundary_volumes{};
    if (run_attempt(s, step, order, tau, v)) break;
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
  if (!prepare_work(state)) return -1.0;
  if (state.ade_call_count == 0) first_call_constants(state, step);
  ++state.ade_call_count;
  if (!check_start_depths(state)) return -1.0;

  double outlet = 0.0;
  double loss = 0.0;
  double gain = 0.0;
  const bool done = scheme == 3 ? ade_pc_route(state, step, sweep_order, outlet, loss, gain)
                                : adaptive_step(state, step, sweep_order, outlet, loss, gain);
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
