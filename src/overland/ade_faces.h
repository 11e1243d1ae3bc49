// Face laws of the alternating-direction schemes (folder-private): the
// discharge from a cell into its neighbour across one face, from a depth
// array and the roughness of the same depths. Manning flow on the
// water-surface slope with retention, the wetland law, lake levels and Darcy
// flow through snow (face_discharge), and the common face between two
// ordinary cells (plain_face). Shared by the flux sweeps and the fused sweep
// of the adaptive scheme.
#pragma once

#include <cmath>

#include "overland/overland_schemes.h"

namespace ade_detail {

constexpr double snow_cover_swe = 1e-16;        // m: above it a cell counts as snow-covered
constexpr double default_snow_darcy = 19.98;    // used when the snow_darcy card is not above 0
constexpr double default_snow_fraction = 0.67;  // the snow model's value of sn_stat element 10
constexpr int snow_fraction_element = 10;       // element of sn_stat holding phi
constexpr int dike_right_bit = 2;
constexpr int dike_bottom_bit = 4;

enum class lake_variant { none, channel, overland };

// What one direction's faces read; built once per sweep.
struct face_inputs {
  const double *h = nullptr;      // depths in use, m
  const double *z = nullptr;      // ground elevation, m
  const double *r = nullptr;      // retention depth, m
  const double *n = nullptr;      // effective roughness of h; null when inv_n is given
  const double *inv_n = nullptr;  // 1 / Manning n of each cell
  const double *rough = nullptr;  // Manning n of each cell, which the plain faces divide by
  const double *k = nullptr;      // roughness exponent with inv_n, null when every k is 0
  const int *nb = nullptr;        // neighbour across the face
  const int *dike = nullptr;      // dike sides, null without dikes
  int dike_bit = 0;               // the face's dike side
  double dx = 0.0;                // cell size, m
  double inv_dx = 0.0;            // 1 / dx
  double root_dx = 0.0;           // sqrt(dx): sqrt(|dW| / dx) dx = sqrt(|dW|) sqrt(dx)
  lake_variant variant = lake_variant::none;
  const int *lake_of = nullptr;            // lake of each cell in the lake variants
  const double *chan_lake_elev = nullptr;  // level per lake on links, m
  const olake_record *olakes = nullptr;    // overland lakes
  const int *wet_mask = nullptr;           // wetland class per cell, null without wetlands
  const wetland_record *wet = nullptr;     // wetland classes
  const double *swe = nullptr;             // snow water equivalent, null without snow flow
  double *const *sn_stat = nullptr;        // layered-snow state
  double darcy_k = 0.0;                    // snow Darcy coefficient

  // No lakes, dikes, wetlands or snow: every face follows plain_face.
  bool plain() const {
    return variant == lake_variant::none && dike == nullptr && wet_mask == nullptr &&
           swe == nullptr;
  }
};

// 1 / n exp(-k h) of cell u: from the effective roughness array, or from the
// kept inverse roughness and exp(k h) without a division.
inline double inv_rough(const face_inputs &in, int u) {
  if (in.inv_n == nullptr) return 1.0 / in.n[u];
  return in.k == nullptr ? in.inv_n[u] : in.inv_n[u] * std::exp(in.k[u] * in.h[u]);
}

inline double lake_level(const face_inputs &in, int c) {
  const int lake = in.lake_of[c];
  return in.variant == lake_variant::channel ? in.chan_lake_elev[lake] : in.olakes[lake].wse;
}

// Manning flow out of the upstream cell u into cell w; s is the sign of the
// slope.
inline double ordinary_law(const face_inputs &in, int u, int w, bool u_is_lake, double s,
                           double slope) {
  double d;
  if (u_is_lake && in.variant == lake_variant::channel) {
    d = lake_level(in, u) - in.z[u];  // no retention under a lake on links
  } else if (u_is_lake) {
    d = olake_edge_depth(in.olakes[in.lake_of[u]], in.z[u], in.z[w]);
  } else {
    d = in.h[u] - in.r[u];
  }
  if (!(d > 0.0)) return 0.0;
  return s * inv_rough(in, u) * depth_53(d) * std::sqrt(std::fabs(slope)) * in.dx;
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
    return -inv_rough(in, j) * depth_53(hp) * std::sqrt(std::fabs(slope)) * in.dx;
  return wetland_upper(in, w, hp, s, slope, false);
}

// Discharge of a face between two ordinary cells without dikes, wetlands or
// snow: the common case, kept free of the tests the others need. With
// `exponent` the roughness depends on the depth.
template <bool exponent>
inline double plain_face(const face_inputs &in, int i) {
  const int j = in.nb[i];
  if (j == 0) return 0.0;
  const double fall = in.h[i] + in.z[i] - in.h[j] - in.z[j];
  if (fall == 0.0) return 0.0;
  const int u = fall > 0.0 ? i : j;
  const double d = in.h[u] - in.r[u];
  if (!(d > 0.0)) return 0.0;
  double inv_n = in.inv_n[u];
  if constexpr (exponent) inv_n *= std::exp(in.k[u] * in.h[u]);
  const double q = depth_53(d) * inv_n * std::sqrt(std::fabs(fall)) * in.root_dx;
  return fall > 0.0 ? q : -q;
}

// One face of plain_face_run from the values on its two sides (i, j); `has`
// is false where the face has no neighbour.
[[gnu::always_inline]] inline double plain_face_lane(double hi, double zi, double ri, double ni,
                                                     double hj, double zj, double rj, double nj,
                                                     bool has, double root_dx) {
  const double fall = hi + zi - hj - zj;
  const bool down = fall > 0.0;
  const double d = down ? hi - ri : hj - rj;
  const double inv = 1.0 / (down ? ni : nj);
  const double q = d * d * inverse_cube_root(d) * inv * std::sqrt(std::fabs(fall)) * root_dx;
  const bool flows = has & (fall != 0.0) & (d > 0.0);
  return flows ? (down ? q : -q) : 0.0;
}

// The plain faces of a run of cells k = 0..len-1 (depth hi_row, ground
// zi_row, retention ri_row, roughness ni_row) into the cells of the same k
// in another run (hj_row, ...), all at once: the law of plain_face with
// every choice made by selecting between values worked out on both sides,
// so the compiler works on several cells per instruction. `to` is the
// cells' neighbour table, 0 where the face has none, or null where every
// face of the run is there (the table is then not read, and the loop keeps
// to 64-bit lanes). Values are those of plain_face to the last bit: below
// cube_root_floor, d * d * inverse_cube_root(d) is 0, as pow gives there,
// and faces that carry no flow are set to +0 as plain_face returns.
template <bool every>
[[gnu::always_inline]] inline void plain_faces_of(
    const double *__restrict__ hi_row, const double *__restrict__ zi_row,
    const double *__restrict__ ri_row, const double *__restrict__ ni_row,
    const double *__restrict__ hj_row, const double *__restrict__ zj_row,
    const double *__restrict__ rj_row, const double *__restrict__ nj_row,
    const int *__restrict__ to, int len, double root_dx, double *__restrict__ out) {
  for (int k = 0; k < len; ++k)
    out[k] = plain_face_lane(hi_row[k], zi_row[k], ri_row[k], ni_row[k], hj_row[k], zj_row[k],
                             rj_row[k], nj_row[k], every || to[k] != 0, root_dx);
}
[[gnu::always_inline]] inline void plain_face_run(const double *hi_row, const double *zi_row,
                                                  const double *ri_row, const double *ni_row,
                                                  const double *hj_row, const double *zj_row,
                                                  const double *rj_row, const double *nj_row,
                                                  const int *to, int len, double root_dx,
                                                  double *out) {
  if (to == nullptr)
    plain_faces_of<true>(hi_row, zi_row, ri_row, ni_row, hj_row, zj_row, rj_row, nj_row, to, len,
                         root_dx, out);
  else
    plain_faces_of<false>(hi_row, zi_row, ri_row, ni_row, hj_row, zj_row, rj_row, nj_row, to, len,
                          root_dx, out);
}

// Discharge from cell i into its neighbour across the face.
inline double face_discharge(const face_inputs &in, int i) {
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
      q = down ? ordinary_law(in, i, j, lake_i, s, slope)
               : ordinary_law(in, j, i, lake_j, s, slope);
    }
  }

  if (in.swe != nullptr && in.swe[i] > snow_cover_swe) {
    double phi = in.sn_stat[i][snow_fraction_element];
    if (!(phi > 0.0 && phi <= 1.0)) phi = default_snow_fraction;
    q = in.darcy_k * std::fabs(slope) * in.h[i] * in.dx / phi;
  }
  return q;
}

// The inputs of the faces of one direction (neighbour table nb, dike side
// bit) from the depths h and the state's lakes, wetlands and snow; the
// roughness is left for the caller to give.
face_inputs make_face_inputs(const model_state &state, const double *h, const int *nb,
                             int dike_bit);

}  // namespace ade_detail
