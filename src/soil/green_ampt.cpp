// Single-layer Green-Ampt infiltration: green_ampt_infil. Each call solves the
// implicit Green-Ampt equation per cell by Newton's method for the depth
// infiltrated by the end of the interval and takes the capacity there.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double first_guess_step = 0.001;  // m past the infiltrated depth
constexpr double residual_tol = 1e-6;       // m
constexpr int iteration_cap = 100;          // Newton steps before a cell is given up

// P ln((F + P) / (F0 + P)) + K dt - F + F0; the log term vanishes with P.
inline double ga_residual(double f, double f0, double p, double k_dt) {
  const double log_term = p > 0.0 ? p * std::log((f + p) / (f0 + p)) : 0.0;
  return log_term + k_dt - f + f0;
}

bool fill_deficit(model_state &s) {
  const int n = s.num_cells;
  alloc_vector_named(&s.ga_deficit, n, "ga_deficit");
  if (s.ga_deficit == nullptr) return false;
  double *const p = s.ga_deficit;
  const double *const psi = s.cap_head;
  const double *const phi = s.soil_porosity;
  const double *const init = s.theta_init;
#pragma omp parallel for schedule(static) default(none) shared(p, psi, phi, init) firstprivate(n) \
    num_threads(soil_threads(n))
  for (int i = 1; i <= n; ++i) p[i] = psi[i] * (phi[i] - init[i]);
  return true;
}

}  // namespace

void green_ampt_infil(model_state &s, double dt_s) {
  const int n = s.num_cells;
  if (n < 1 || !(dt_s > 0.0)) return;
  if (s.ga_deficit == nullptr && !fill_deficit(s)) return;

  double *const h = s.ov_depth;
  double *const cum = s.cum_infil;
  double *const rate = s.infiltration_rate;
  const double *const k = s.sat_hyd_cond;
  const double *const p = s.ga_deficit;
  const double *const af = s.area_reduction_on ? s.area_factor : nullptr;
  const cell_masks masks = masks_of(s);
  const double area = s.cell_size * s.cell_size;
  int bad = 0;
  const auto cell = [&](int i) {
    cell_outcome o;
    const double d = h[i];
    if (d < depth_eps) {
      rate[i] = 0.0;
      h[i] = 0.0;
      return o;
    }
    if (masks.chan_lake(i)) {
      rate[i] = 0.0;
      return o;
    }
    const double ki = k[i];
    const double pi = p[i];
    const double f0 = cum[i];
    const double k_dt = ki * dt_s;
    double f = f0 + first_guess_step;
    double r = 0.0;
    int steps = 0;
    do {
      r = ga_residual(f, f0, pi, k_dt);
      f += r * (f + pi) / f;  // F - R / (P / (F + P) - 1), with one division
      ++steps;
    } while (!(std::fabs(r) <= residual_tol) && steps < iteration_cap);
    if (!(std::fabs(r) <= residual_tol)) {
      o.failed = true;
      return o;
    }
    double cap = f > depth_eps ? ki * (pi / f + 1.0) : ki;  // capacity, m/s
    if (af != nullptr) cap *= af[i];
    const bool fixed = masks.head_boundary(i);
    if (cap * dt_s >= d) {
      cap = d / dt_s;
      if (fixed)
        o.volume = d * area;
      else
        h[i] = 0.0;
    } else if (fixed) {
      o.volume = cap * dt_s * area;
    } else {
      h[i] = d - cap * dt_s;
    }
    cum[i] = f0 + cap * dt_s;
    rate[i] = cap * m_per_s_to_cm_per_h;
    return o;
  };
  const double gain = sum_over_cells(n, cell, bad);

  s.head_bound_gain_volume += gain;
  if (bad > 0)
    raise_explained(
        "Error: the Green-Ampt iteration found no infiltrated depth in %d steps at cell %d "
        "(soil %d).\n",
        iteration_cap, bad, soil_id_of(s, bad));
}
