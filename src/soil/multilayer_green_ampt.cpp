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
  int bad = 0;
  const auto cell = [&](int i) {
    cell_outcome o;
    const double d = h[i];
    if (d < depth_eps || masks.chan_lake(i)) {
      rate[i] = 0.0;
      return o;
    }
    const soil_layer_record &sl = table[soil[i]];
    double dth[4] = {};
    for (int j = 1; j <= 3; ++j) {
      dth[j] = sl.porosity[j] - theta[i][j];
      if (dth[j] <= 0.0) dth[j] = sl.porosity[j] * no_deficit_share;
    }
    const double fc = cum[i] * 100.0;
    const front_state fr = front_at(sl, dth, fc, wet[i]);
    const double sd = fr.dth * fr.psi;
    const double k_dt = dt * fr.keff;
    double r = fc + first_guess_step;
    double v = sd * std::log((sd + r) / (sd + fc)) + (k_dt - r + fc);
    int steps = 0;
    while (!(std::fabs(v) <= residual_tol) && steps < iteration_cap) {
      r += v * (sd + r) / r;  // R - V / (S / (S + R) - 1), with one division
      v = sd * std::log((sd + r) / (sd + fc)) + (k_dt - r + fc);
      ++steps;
    }
    if (!(std::fabs(v) <= residual_tol)) {
      o.failed = true;
      return o;
    }
    double f = (sd / r + 1.0) * fr.keff;  // capacity, cm/h
    if (af != nullptr && af[i] < 1.0) f *= af[i];
    const bool fixed = masks.head_boundary(i);
    if (d * 100.0 < dt * f) {
      const double q = d * 100.0 / dt;
      rate[i] = q;
      if (fixed)
        o.volume = d * area;
      else
        h[i] = 0.0;
      cum[i] += dt * q / 100.0;
      wet[i] += dt * q / fr.dth;
    } else {
      rate[i] = f;
      if (fixed)
        o.volume = dt * f / 100.0 * area;
      else
        h[i] = d - dt * f / 100.0;
      cum[i] += dt * f / 100.0;
      wet[i] = front_depth(sl, dth, r);
    }
    return o;
  };
  const double gain = sum_over_cells(n, cell, bad);

  s.head_bound_gain_volume += gain;
  if (bad > 0)
    raise_explained(
        "Error: the multi-layer Green-Ampt iteration found no infiltrated depth in %d steps at "
        "cell %d (soil %d).\n",
        iteration_cap, bad, soil_id_of(s, bad));
}
