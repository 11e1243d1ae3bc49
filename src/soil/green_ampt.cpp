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
// Cells whose Newton iterations run side by side, one lane each: one cell's
// iteration is a chain of dependent divisions and a logarithm, which leaves
// the processor waiting on one cell at a time. Each lane takes the same
// operations in the same order as its cell would alone, in any instruction
// set (the logarithm is natural_log, not the library's call).
constexpr int newton_lanes = 8;

// The iterations of up to newton_lanes ponded cells: F0, the iterate F, P,
// K dt, the last residual, the steps taken and whether the cell goes on.
// A lane left out is not live.
struct newton_group {
  static constexpr int lanes = newton_lanes;
  double f0[newton_lanes];
  double f[newton_lanes];
  double p[newton_lanes];
  double k_dt[newton_lanes];
  double r[newton_lanes];
  long steps[newton_lanes];
  long live[newton_lanes];
  int cell[newton_lanes];
  void idle(int l) {
    f0[l] = 0.0;
    f[l] = first_guess_step;
    p[l] = 0.0;
    k_dt[l] = 0.0;
    r[l] = 0.0;
    steps[l] = 0;
    live[l] = 0;
  }
};

// Newton steps on every live lane until each meets the tolerance or the cap:
// R = P ln((F + P) / (F0 + P)) + K dt - F + F0 (the log term vanishes with
// P), then F - R / (P / (F + P) - 1), taken with one division. A lane that
// is done keeps its F and R.
[[gnu::always_inline]] inline void iterate_body(newton_group &g) {
  // Every lane stores, a lane that is done its own values: a store under a
  // mask is slow on some processors.
  double *const f_out = plain_stores(g.f);
  double *const r_out = plain_stores(g.r);
  long any = 1;
  while (any != 0) {
    any = 0;
#pragma omp simd reduction(| : any)
    for (int l = 0; l < newton_lanes; ++l) {
      const double f = g.f[l];
      const double p = g.p[l];
      const double f0 = g.f0[l];
      const double r_kept = g.r[l];
      const double log_term = p > 0.0 ? p * natural_log((f + p) / (f0 + p)) : 0.0;
      const double r = log_term + g.k_dt[l] - f + f0;
      const bool live = g.live[l] != 0;
      const long steps = g.steps[l] + (live ? 1 : 0);
      const double f_next = f + r * (f + p) / f;
      r_out[l] = live ? r : r_kept;
      f_out[l] = live ? f_next : f;
      g.steps[l] = steps;
      const long go = (live && !(std::fabs(r) <= residual_tol) && steps < iteration_cap) ? 1 : 0;
      g.live[l] = go;
      any |= go;
    }
  }
}

void iterate_base(newton_group &g) {
  iterate_body(g);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void iterate_avx2(newton_group &g) {
  iterate_body(g);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] void iterate_avx512(newton_group &g) {
  iterate_body(g);
}
#endif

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

// Whether a cell takes all its water (d m over dt_s) whatever the iteration
// gives, so that it needs none. R is concave and falls, so a Newton step
// from above the root F* lands between the root and the point it left, and
// one from below lands above the root: the iteration, begun at
// F0 + 0.001, ends within rounding of F* and never above the larger of its
// start and its first step. An upper bound of R(F0 + 0.001), with
// ln(1 + y) <= y - y^2 / 2 + y^3 / 3 (y >= 0), bounds that first step
// without a logarithm; a capacity at the bound, a little raised for the
// iteration's rounding, that takes the water with a margin for the
// rounding of both capacities means that the iteration's does too (the
// capacity falls as F grows). The test is multiplied through by F so that
// it needs no division. Comparisons that a NaN fails leave such a cell to
// the iteration.
bool takes_all_water(double f0, double p, double k, double k_dt, double af, double d, double dt_s) {
  constexpr double least_depth = 1e-9;     // m: F0 + K dt, so F stays well above depth_eps
  constexpr double most_deficit = 100.0;   // m: every soil's is smaller
  constexpr double rounding_room = 1e-9;   // share of F the iteration's rounding stays within
  constexpr double capacity_room = 1e-12;  // share of the capacity both roundings stay within
  constexpr double third = 1.0 / 3.0;
  if (!(f0 >= 0.0) || !(k_dt >= 0.0) || !(f0 + k_dt >= least_depth) || !(p >= 0.0) ||
      !(p <= most_deficit) || !(af >= 0.0))
    return false;
  const double f_start = f0 + first_guess_step;
  const double y = first_guess_step / (f0 + p);
  const double log_part = p > 0.0 ? p * (y * (1.0 - y * (0.5 - y * third))) : 0.0;
  const double r_above = log_part + k_dt - first_guess_step;  // at least R(F0 + 0.001)
  // The bound of F times F0 + 0.001, m2.
  const double top_times_start =
      (f_start * f_start + (r_above > 0.0 ? r_above * (f_start + p) : 0.0)) * (1.0 + rounding_room);
  if (!std::isfinite(top_times_start)) return false;
  // K (P / F + 1) af dt >= d at that F.
  return k * af * dt_s * (p * f_start + top_times_start) >=
         d * top_times_start * (1.0 + capacity_room);
}

// One call over the cells; with `totals`, each block's infiltrated depths
// are added up as soon as its cells are done. False where no cell was
// looked at, so the totals are not added up either.
bool green_ampt_pass(model_state &s, double dt_s, const infil_total_arrays *totals) {
  const int n = s.num_cells;
  if (n < 1 || !(dt_s > 0.0)) return false;
  if (s.ga_deficit == nullptr && !fill_deficit(s)) return false;

  double *const h = s.ov_depth;
  double *const cum = s.cum_infil;
  double *const rate = s.infiltration_rate;
  const double *const k = s.sat_hyd_cond;
  const double *const p = s.ga_deficit;
  const double *const af = s.area_reduction_on ? s.area_factor : nullptr;
  const cell_masks masks = masks_of(s);
  const double area = s.cell_size * s.cell_size;
  struct pass_totals {
    volume_totals gain;
    depth_totals depth;
    void add(const pass_totals &later) {
      gain.add(later.gain);
      depth.add(later.depth);
    }
  };
  // The outcome of lane l of a finished iteration, as the step keeps it.
  const auto finish = [&](const newton_group &g, int l, volume_totals &part) {
    const int i = g.cell[l];
    if (!(std::fabs(g.r[l]) <= residual_tol)) {
      if (part.first_failed == 0) part.first_failed = i;
      return;
    }
    const double d = h[i];
    const double ki = k[i];
    const double f = g.f[l];
    double cap = f > depth_eps ? ki * (g.p[l] / f + 1.0) : ki;  // capacity, m/s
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
    cum[i] = g.f0[l] + cap * dt_s;
    rate[i] = cap * m_per_s_to_cm_per_h;
  };
  const auto iterate =
      widest_form(iterate_base, TOLVA_AVX2_FORM(iterate_avx2), TOLVA_AVX512_FORM(iterate_avx512));
  const bool bound_cells = !ga_newton_every_cell;
  const auto take = [h, cum, rate, k, p, af, masks, dt_s, bound_cells](newton_group &g, int l,
                                                                       int i) {
    const double d = h[i];
    if (d < depth_eps) {
      clear_entry(rate, i);
      clear_entry(h, i);
      return false;
    }
    if (masks.chan_lake(i)) {
      clear_entry(rate, i);
      return false;
    }
    const double f0 = cum[i];
    const double ki = k[i];
    const double pi = p[i];
    const double k_dt = ki * dt_s;
    // A head-boundary cell books its water in cell order with the lanes'.
    if (bound_cells && !masks.head_boundary(i) &&
        takes_all_water(f0, pi, ki, k_dt, af != nullptr ? af[i] : 1.0, d, dt_s)) {
      const double cap = d / dt_s;
      h[i] = 0.0;
      cum[i] = f0 + cap * dt_s;
      rate[i] = cap * m_per_s_to_cm_per_h;
      return false;
    }
    g.cell[l] = i;
    g.f0[l] = f0;
    g.f[l] = f0 + first_guess_step;
    g.p[l] = pi;
    g.k_dt[l] = k_dt;
    g.r[l] = 0.0;
    g.steps[l] = 0;
    g.live[l] = 1;
    return true;
  };
  const auto cells = [&](int first, int last, pass_totals &part) {
    in_lane_groups<newton_group>(first, last, take, iterate,
                                 [&](const newton_group &g, int l) { finish(g, l, part.gain); });
    if (totals != nullptr) add_infil_totals(*totals, first, last, part.depth);
  };
  const pass_totals t = over_cell_ranges<pass_totals>(n, parallel_min_cells, cells);
  const int bad = t.gain.first_failed;

  s.head_bound_gain_volume += t.gain.volume;
  if (bad > 0) {
    raise_explained(
        "Error: the Green-Ampt iteration found no infiltrated depth in %d steps at cell %d "
        "(soil %d).\n",
        iteration_cap, bad, soil_id_of(s, bad));
    return true;
  }
  if (totals != nullptr) book_infil_totals(s, t.depth);
  return true;
}

}  // namespace

void green_ampt_infil(model_state &s, double dt_s) {
  green_ampt_pass(s, dt_s, nullptr);
}

bool soil_detail::green_ampt_with_totals(model_state &s, double dt_s) {
  infil_total_arrays a;
  const bool with_totals = infil_totals_of(s, a);
  return green_ampt_pass(s, dt_s, with_totals ? &a : nullptr) || !with_totals;
}
