// Face discharges of the alternating-direction schemes: ade_flux_x fills the
// right-face discharges ov_qx, ade_flux_y the lower-face discharges ov_qy, from
// a depth array and the effective roughness of the same depths. Manning flow on
// the water-surface slope with retention, the wetland law, lake levels and
// Darcy flow through snow.
#include "overland/overland_schemes.h"

#include <cassert>
#include <cmath>

namespace {

constexpr double snow_cover_swe = 1e-16;        // m: above it a cell counts as snow-covered
constexpr double default_snow_darcy = 19.98;    // used when the snow_darcy card is not above 0
constexpr double default_snow_fraction = 0.67;  // the snow model's value of sn_stat element 10
constexpr int snow_fraction_element = 10;       // element of sn_stat holding phi
constexpr int dike_right_bit = 2;
constexpr int dike_bottom_bit = 4;

enum class lake_variant { none, channel, overland };

// What one direction's faces read; built once per call.
struct face_inputs {
  const double *h = nullptr;  // depths in use, m
  const double *z = nullptr;  // ground elevation, m
  const double *r = nullptr;  // retention depth, m
  const double *n = nullptr;  // effective roughness of h
  const int *nb = nullptr;    // neighbour across the face
  const int *dike = nullptr;  // dike sides, null without dikes
  int dike_bit = 0;           // the face's dike side
  double dx = 0.0;            // cell size, m
  double inv_dx = 0.0;        // 1 / dx
  lake_variant variant = lake_variant::none;
  const int *lake_of = nullptr;            // lake of each cell in the lake variants
  const double *chan_lake_elev = nullptr;  // level per lake on links, m
  const olake_record *olakes = nullptr;    // overland lakes
  const int *wet_mask = nullptr;           // wetland class per cell, null without wetlands
  const wetland_record *wet = nullptr;     // wetland classes
  const double *swe = nullptr;             // snow water equivalent, null without snow flow
  double *const *sn_stat = nullptr;        // layered-snow state
  double darcy_k = 0.0;                    // snow Darcy coefficient
};

inline double lake_level(const face_inputs &in, int c) {
  const int lake = in.lake_of[c];
  return in.variant == lake_variant::channel ? in.chan_lake_elev[lake] : in.olakes[lake].wse;
}

// Manning flow out of the upstream cell u; s is the sign of the slope.
inline double ordinary_law(const face_inputs &in, int u, bool u_is_lake, double s, double slope) {
  double d;
  if (u_is_lake && in.variant == lake_variant::channel) {
    d = lake_level(in, u) - in.z[u];  // no retention under a lake on links
  } else {
    d = in.h[u] - in.r[u];
  }
  if (!(d > 0.0)) return 0.0;
  return s / in.n[u] * depth_53(d) * std::sqrt(std::fabs(slope)) * in.dx;
}

// Laminar-turbulent part above the threshold depth (h' = depth above it).
inline double wetland_upper(const face_inputs &in, const wetland_record &w, double hp, double s,
                            double slope, bool with_base) {
  const double base = with_base ? w.base_coef * slope * w.threshold_depth * in.dx : 0.0;
  const double turbulent = s / w.wetland_n * depth_53(hp) * std::sqrt(std::fabs(slope)) * in.dx;
  if (hp >= w.blend_depth) return base + turbulent;
  const double laminar = w.laminar_coef * slope * hp * in.dx;
  const double share = hp / w.blend_depth;
  return base + (1.0 - share) * laminar + share * turbulent;
}

inline double wetland_law(const face_inputs &in, const wetland_record &w, double h, double s,
                          double slope) {
  if (h <= w.threshold_depth) return w.base_coef * slope * h * in.dx;
  return wetland_upper(in, w, h - w.threshold_depth, s, slope, true);
}

// Water from wetland cell j into a cell i that is not a wetland (slope < 0).
inline double wetland_outflow(const face_inputs &in, int j, double s, double slope) {
  const wetland_record &w = in.wet[in.wet_mask[j]];
  if (in.h[j] <= w.threshold_depth) return 0.0;
  const double hp = in.h[j] - w.threshold_depth;
  if (in.variant != lake_variant::none)
    return -1.0 / in.n[j] * depth_53(hp) * std::sqrt(std::fabs(slope)) * in.dx;
  return wetland_upper(in, w, hp, s, slope, false);
}

// Discharge of a face between two ordinary cells without dikes, wetlands or
// snow: the common case, kept free of the tests the others need.
inline double plain_face_discharge(const face_inputs &in, int i) {
  const int j = in.nb[i];
  if (j == 0) return 0.0;
  const double slope = (in.h[i] + in.z[i] - in.h[j] - in.z[j]) * in.inv_dx;
  if (slope == 0.0) return 0.0;
  const int u = slope > 0.0 ? i : j;
  const double d = in.h[u] - in.r[u];
  if (!(d > 0.0)) return 0.0;
  const double q = depth_53(d) / in.n[u] * std::sqrt(std::fabs(slope)) * in.dx;
  return slope > 0.0 ? q : -q;
}

// Discharge from cell i into its neighbour across the face.
double face_discharge(const face_inputs &in, int i) {
  const int j = in.nb[i];
  if (j == 0) return 0.0;
  if (in.dike != nullptr && (in.dike[i] & in.dike_bit) != 0) return 0.0;

  double w_i = in.h[i] + in.z[i];
  double w_j = in.h[j] + in.z[j];
  bool lake_i = false;
  bool lake_j = false;
  if (in.variant != lake_variant::none) {
    lake_i = in.lake_of[i] > 0;
    lake_j = in.lake_of[j] > 0;
    if (lake_i && lake_j) return 0.0;
    if (lake_i) w_i = lake_level(in, i);
    if (lake_j) w_j = lake_level(in, j);
  }

  const double slope = (w_i - w_j) * in.inv_dx;
  double q = 0.0;
  if (slope != 0.0) {
    const bool down = slope > 0.0;
    const double s = down ? 1.0 : -1.0;
    const int wet_i = in.wet_mask != nullptr ? in.wet_mask[i] : 0;
    const int wet_j = in.wet_mask != nullptr ? in.wet_mask[j] : 0;
    if (down && wet_i > 0) {
      q = wetland_law(in, in.wet[wet_i], in.h[i], s, slope);
    } else if (!down && wet_i > 0 && wet_j > 0) {
      q = wetland_law(in, in.wet[wet_j], in.h[j], s, slope);
    } else if (!down && wet_i == 0 && wet_j > 0) {
      q = wetland_outflow(in, j, s, slope);
    } else {
      q = down ? ordinary_law(in, i, lake_i, s, slope) : ordinary_law(in, j, lake_j, s, slope);
    }
  }

  if (in.swe != nullptr && in.swe[i] > snow_cover_swe) {
    double phi = in.sn_stat[i][snow_fraction_element];
    if (!(phi > 0.0 && phi <= 1.0)) phi = default_snow_fraction;
    q = in.darcy_k * std::fabs(slope) * in.h[i] * in.dx / phi;
  }
  return q;
}

face_inputs make_inputs(const model_state &state, const double *h, const int *nb, int dike_bit) {
  face_inputs in;
  in.h = h;
  in.z = state.ground_elev;
  in.r = state.retent_dep;
  in.n = state.ade_eff_rough;
  in.nb = nb;
  in.dike = state.dike_on ? state.dike_mask : nullptr;
  in.dike_bit = dike_bit;
  in.dx = state.cell_size;
  in.inv_dx = 1.0 / state.cell_size;
  if (state.olake_on == 1 && state.oland_lake_new != nullptr) {
    assert(state.olake_records.data != nullptr && "overland lakes without their records");
    in.variant = lake_variant::overland;
    in.lake_of = state.oland_lake_new;
    in.olakes = state.olake_records.data;
  } else if (state.lakes_on && state.chan.lake_mask != nullptr) {
    assert(state.chan.lake_elev != nullptr && "lakes on links without their levels");
    in.variant = lake_variant::channel;
    in.lake_of = state.chan.lake_mask;
    in.chan_lake_elev = state.chan.lake_elev;
  }
  if (state.wetlands_on && state.wetland_mask != nullptr && state.wetland_records.data) {
    in.wet_mask = state.wetland_mask;
    in.wet = state.wetland_records.data;
  }
  if (state.snow_present && state.route_lat_snow_on == 1 && state.swe != nullptr &&
      state.sn_stat != nullptr) {
    in.swe = state.swe;
    in.sn_stat = state.sn_stat;
    in.darcy_k = state.snow_darcy > 0.0 ? state.snow_darcy : default_snow_darcy;
  }
  return in;
}

void flux_sweep(model_state &state, const double *h, const int *nb, int dike_bit, double *q) {
  const face_inputs in = make_inputs(state, h, nb, dike_bit);
  const int n = state.num_cells;
  q[0] = 0.0;  // the face of a missing neighbour
  if (in.variant == lake_variant::overland) {
    for (int i = 1; i <= n; ++i) q[i] = face_discharge(in, i);
    return;
  }
  const bool plain = in.variant == lake_variant::none && in.dike == nullptr &&
                     in.wet_mask == nullptr && in.swe == nullptr;
  if (plain) {
    // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(in, q)                                       \
    firstprivate(n)                                     \
    if (n > ov_parallel_min_cells)
    // clang-format on
    for (int i = 1; i <= n; ++i) q[i] = plain_face_discharge(in, i);
    return;
  }
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(in, q)                                       \
    firstprivate(n)                                     \
    if (n > ov_parallel_min_cells)
  // clang-format on
  for (int i = 1; i <= n; ++i) q[i] = face_discharge(in, i);
}

}  // namespace

void ade_flux_x(model_state &state, const double *h) {
  flux_sweep(state, h, state.rightcon, dike_right_bit, state.ov_qx);
}

void ade_flux_y(model_state &state, const double *h) {
  flux_sweep(state, h, state.belowcon, dike_bottom_bit, state.ov_qy);
}
