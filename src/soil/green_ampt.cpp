// Single-layer Green-Ampt infiltration: green_ampt_infil. Each call solves the
// implicit Green-Ampt equation per cell by Newton's method for the depth
// infiltrated by the end of the interval and takes the capacity there.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

// P ln((F + P) / (F0 + P)) + K dt - F + F0; the log term vanishes with P.
inline double ga_residual(double f, double f0, double p, double k_dt) {
  const double log_term = p > 0.0 ? p * std::log((f + p) / (f0 + p)) : 0.0;
  return log_term + k_dt - f + f0;
}

constexpr double first_guess_step = 0.001;  // m past the infiltrated depth
constexpr double residual_tol = 1e-6;       // m
constexpr int iteration_cap = 100;          // Newton steps before a cell is given up
// Cells whose Newton iterations run side by side. One cell's iteration is a
// chain of dependent divisions and a logarithm, which leaves the processor
// waiting on one cell at a time; the chains of several cells overlap. Each
// cell takes the same operations in the same order as it would alone.
constexpr int newton_lanes = 4;

// One ponded cell's iteration: F0, the iterate F, P, K dt, the residual.
struct newton_cell {
  int i;
  double f0;
  double f;
  double p;
  double k_dt;
  double r;
  int steps;
  bool live;
};

// Newton steps on the first m cells of c until each meets the tolerance or
// the cap.
void iterate_cells(newton_cell *c, int m) {
  bool any = true;
  while (any) {
    any = false;
    for (int l = 0; l < m; ++l) {
      newton_cell &x = c[l];
      if (!x.live) continue;
      x.r = ga_residual(x.f, x.f0, x.p, x.k_dt);
      x.f += x.r * (x.f + x.p) / x.f;  // F - R / (P / (F + P) - 1), with one division
      ++x.steps;
      x.live = !(std::fabs(x.r) <= residual_tol) && x.steps < iteration_cap;
      any = any || x.live;
    }
  }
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
  // The cell's outcome from its finished iteration, as the step keeps it.
  const auto finish = [&](const newton_cell &x, volume_totals &part) {
    const int i = x.i;
    if (!(std::fabs(x.r) <= residual_tol)) {
      if (part.first_failed == 0) part.first_failed = i;
      return;
    }
    const double d = h[i];
    const double ki = k[i];
    const double f = x.f;
    double cap = f > depth_eps ? ki * (x.p / f + 1.0) : ki;  // capacity, m/s
    if (af != nullptr) cap *= af[i];
    const bool fixed = masks.head_boundary(i);
    if (cap * dt_s >= d) {
      cap = d / dt_s;
      if (fixed)
        part.volume += d * area;
      else
        h[i] = 0.0;
    } else if (fixed) {
      part.volume += cap * dt_s * area;
    } else {
      h[i] = d - cap * dt_s;
    }
    cum[i] = x.f0 + cap * dt_s;
    rate[i] = cap * m_per_s_to_cm_per_h;
  };
  const auto cells = [&](int first, int last, volume_totals &part) {
    newton_cell c[newton_lanes];
    int m = 0;
    const auto solve_group = [&] {
      iterate_cells(c, m);
      for (int l = 0; l < m; ++l) finish(c[l], part);
      m = 0;
    };
    for (int i = first; i <= last; ++i) {
      if (h[i] < depth_eps) {
        rate[i] = 0.0;
        h[i] = 0.0;
        continue;
      }
      if (masks.chan_lake(i)) {
        rate[i] = 0.0;
        continue;
      }
      const double f0 = cum[i];
      c[m++] = newton_cell{i, f0, f0 + first_guess_step, p[i], k[i] * dt_s, 0.0, 0, true};
      if (m == newton_lanes) solve_group();
    }
    solve_group();
  };
  const volume_totals t = over_cell_ranges<volume_totals>(n, parallel_min_cells, cells);
  const int bad = t.first_failed;
  const double gain = t.volume;

  s.head_bound_gain_volume += gain;
  if (bad > 0)
    raise_explained(
        "Error: the Green-Ampt iteration found no infiltrated depth in %d steps at cell %d "
        "(soil %d).\n",
        iteration_cap, bad, soil_id_of(s, bad));
}
