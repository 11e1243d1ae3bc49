// Multi-layer Green-Ampt infiltration: multi_layer_ga_infil. The wetting front
// is tracked by depth through the three layers of the cell's soil record; the
// wetted zone conducts at the thickness-weighted harmonic mean of the layers
// it has crossed. Works in centimetres and hours.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double first_guess_step = 0.1;   // cm past the infiltrated depth
constexpr double residual_tol = 1e-4;      // cm
constexpr double no_deficit_share = 0.01;  // deficit of a layer at porosity, share of porosity
constexpr int iteration_cap = 100;         // Newton steps before a cell is given up

struct front_state {
  double keff;  // conductivity of the wetted zone, cm/h
  double psi;   // capillary head at the front, cm
  double dth;   // moisture deficit of the layer holding the front
};

// Layer of the front at depth z and the wetted zone's conductivity.
front_state front_at(const soil_layer_record &sl, const double *dth, double fc, double z) {
  const double d1 = sl.thickness[1];
  const double d2 = sl.thickness[2];
  const double *k = sl.sat_cond;
  if (z > d1 + d2) {
    const double nz = (fc - (d2 * dth[2] + d1 * dth[1])) / dth[3];
    return {(d1 + d2 + nz) / (d1 / k[1] + d2 / k[2] + nz / k[3]), sl.cap_head[3], dth[3]};
  }
  if (z > d1) {
    const double nz = (fc - d1 * dth[1]) / dth[2];
    return {(nz + d1) / (nz / k[2] + d1 / k[1]), sl.cap_head[2], dth[2]};
  }
  return {k[1], sl.cap_head[1], dth[1]};
}

// Front depth of a wetted volume r (cm of water) filling the layers in turn.
double front_depth(const soil_layer_record &sl, const double *dth, double r) {
  const double d1 = sl.thickness[1];
  const double d2 = sl.thickness[2];
  double w = r / dth[1];
  if (w > d1) {
    w = (r - d1 * dth[1]) / dth[2] + d1;
    if (w > d1 + d2) w = (r - (d2 * dth[2] + d1 * dth[1])) / dth[3] + d1 + d2;
  }
  return w;
}

// Cells whose Newton iterations run side by side, one lane each, in the
// same operations and order as each cell alone (see green_ampt.cpp).
constexpr int newton_lanes = 8;

// The iterations of up to newton_lanes ponded cells, in centimetres: S (the
// deficit times the front's head), the infiltrated depth Fc, K dt, the
// iterate R, its residual V, the steps taken and whether the cell goes on,
// with what the cell's end needs. A lane left out is not live.
struct front_group {
  static constexpr int lanes = newton_lanes;
  double sd[newton_lanes];
  double fc[newton_lanes];
  double k_dt[newton_lanes];
  double r[newton_lanes];
  double v[newton_lanes];
  long steps[newton_lanes];
  long live[newton_lanes];
  int cell[newton_lanes];
  front_state front[newton_lanes];
  double dth[newton_lanes][4];
  void idle(int l) {
    sd[l] = 0.0;
    fc[l] = 1.0;
    k_dt[l] = 0.0;
    r[l] = 1.0;
    steps[l] = 0;
    live[l] = 0;
  }
};

// V(R) = S ln((S + R) / (S + Fc)) + (K dt - R + Fc).
[[gnu::always_inline]] inline double front_residual(double sd, double fc, double k_dt, double r) {
  return sd * natural_log((sd + r) / (sd + fc)) + (k_dt - r + fc);
}

// V at the first guess, then Newton steps R - V / (S / (S + R) - 1), with
// one division, on every lane until its V meets the tolerance or it reaches
// the cap.
[[gnu::always_inline]] inline void front_iterate_body(front_group &g) {
#pragma omp simd
  for (int l = 0; l < newton_lanes; ++l) {
    const double v = front_residual(g.sd[l], g.fc[l], g.k_dt[l], g.r[l]);
    g.v[l] = v;
    g.live[l] = (g.live[l] != 0 && !(std::fabs(v) <= residual_tol)) ? 1 : 0;
  }
  // Every lane stores, a lane that is done its own values: a store under a
  // mask is slow on some processors.
  double *const r_out = plain_stores(g.r);
  double *const v_out = plain_stores(g.v);
  long any = 1;
  while (any != 0) {
    any = 0;
#pragma omp simd reduction(| : any)
    for (int l = 0; l < newton_lanes; ++l) {
      const double sd = g.sd[l];
      const double fc = g.fc[l];
      const double r_kept = g.r[l];
      const double v_kept = g.v[l];
      const bool live = g.live[l] != 0;  // a live lane is below the cap
      const double r = r_kept + v_kept * (sd + r_kept) / r_kept;
      const double v = front_residual(sd, fc, g.k_dt[l], r);
      const long steps = g.steps[l] + (live ? 1 : 0);
      r_out[l] = live ? r : r_kept;
      v_out[l] = live ? v : v_kept;
      g.steps[l] = steps;
      const long go = (live && !(std::fabs(v) <= residual_tol) && steps < iteration_cap) ? 1 : 0;
      g.live[l] = go;
      any |= go;
    }
  }
}

void front_iterate_base(front_group &g) {
  front_iterate_body(g);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void front_iterate_avx2(front_group &g) {
  front_iterate_body(g);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] void front_iterate_avx512(front_group &g) {
  front_iterate_body(g);
}
#endif

}  // namespace

void multi_layer_ga_infil(model_state &s, double dt_s) {
  const int n = s.num_cells;
  if (n < 1 || !(dt_s > 0.0)) return;
  const double dt = dt_s / seconds_per_hour;
  double *const h = s.ov_depth;
  double *const cum = s.cum_infil;
  double *const rate = s.infiltration_rate;
  double *const wet = s.wetdep;
  const double *const *const theta = s.theta_ml;
  const int *const soil = s.soiltype;
  const soil_layer_record *const table = s.soil_layer_table;
  const double *const af = s.area_reduction_on ? s.area_factor : nullptr;
  const cell_masks masks = masks_of(s);
  const double area = s.cell_size * s.cell_size;
  // The cell of lane l once its iteration is done, as the step keeps it.
  const auto finish = [&](const front_group &g, int l, volume_totals &part) {
    const int i = g.cell[l];
    if (!(std::fabs(g.v[l]) <= residual_tol)) {
      if (part.first_failed == 0) part.first_failed = i;
      return;
    }
    const soil_layer_record &sl = table[soil[i]];
    const front_state &fr = g.front[l];
    const double d = h[i];
    const double r = g.r[l];
    double f = (g.sd[l] / r + 1.0) * fr.keff;  // capacity, cm/h
    if (af != nullptr && af[i] < 1.0) f *= af[i];
    const bool fixed = masks.head_boundary(i);
    if (d * 100.0 < dt * f) {
      const double q = d * 100.0 / dt;
      rate[i] = q;
      if (fixed)
        part.volume += d * area;
      else
        h[i] = 0.0;
      cum[i] += dt * q / 100.0;
      wet[i] += dt * q / fr.dth;
    } else {
      rate[i] = f;
      if (fixed)
        part.volume += dt * f / 100.0 * area;
      else
        h[i] = d - dt * f / 100.0;
      cum[i] += dt * f / 100.0;
      wet[i] = front_depth(sl, g.dth[l], r);
    }
  };
  const auto iterate = widest_form(front_iterate_base, TOLVA_AVX2_FORM(front_iterate_avx2),
                                   TOLVA_AVX512_FORM(front_iterate_avx512));
  const auto take = [&](front_group &g, int l, int i) {
    if (h[i] < depth_eps || masks.chan_lake(i)) {
      rate[i] = 0.0;
      return false;
    }
    const soil_layer_record &sl = table[soil[i]];
    double *const dth = g.dth[l];
    dth[0] = 0.0;
    for (int j = 1; j <= 3; ++j) {
      dth[j] = sl.porosity[j] - theta[i][j];
      if (dth[j] <= 0.0) dth[j] = sl.porosity[j] * no_deficit_share;
    }
    const double fc = cum[i] * 100.0;
    const front_state fr = front_at(sl, dth, fc, wet[i]);
    g.cell[l] = i;
    g.front[l] = fr;
    g.sd[l] = fr.dth * fr.psi;
    g.fc[l] = fc;
    g.k_dt[l] = dt * fr.keff;
    g.r[l] = fc + first_guess_step;
    g.steps[l] = 0;
    g.live[l] = 1;
    return true;
  };
  const auto cells = [&](int first, int last, volume_totals &part) {
    in_lane_groups<front_group>(first, last, take, iterate,
                                [&](const front_group &g, int l) { finish(g, l, part); });
  };
  const volume_totals t = over_cell_ranges<volume_totals>(n, parallel_min_cells, cells);
  const int bad = t.first_failed;
  const double gain = t.volume;

  s.head_bound_gain_volume += gain;
  if (bad > 0)
    raise_explained(
        "Error: the multi-layer Green-Ampt iteration found no infiltrated depth in %d steps at "
        "cell %d (soil %d).\n",
        iteration_cap, bad, soil_id_of(s, bad));
}
