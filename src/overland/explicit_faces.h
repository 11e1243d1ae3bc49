// Face laws of the explicit overland scheme (folder-private): the unit
// discharge (m2/s) through the right or lower face of a cell, for ordinary,
// wetland and lake faces in the scheme's plain, overland-lake and channel-lake
// forms, and the split test of one face.
#pragma once

#include <cmath>

#include "overland/overland_schemes.h"

namespace explicit_detail {

constexpr double min_face_slope = 1e-20;        // |Sf| below it becomes +1e-20
constexpr double split_du = 0.06;               // m: a face moving this much fails
constexpr double max_height_change = 0.1;       // m
constexpr double split_negative_depth = -1e-4;  // m: a face leaving less than this fails

enum class form { plain, overland_lake, channel_lake };

// What the faces of one direction read; built once per sweep.
struct face_inputs {
  const double *h = nullptr;   // depths at the start of the sub-step, m
  const double *z = nullptr;   // ground elevation, m
  const double *r = nullptr;   // retention depth, m
  const double *nr = nullptr;  // Manning n (dist_rough)
  const double *s0 = nullptr;  // ground slope towards the neighbour
  const int *nb = nullptr;     // neighbour across the face, 0 none
  const int *dike = nullptr;   // dike sides, null without dikes
  int dike_bit = 0;            // the face's dike side
  bool x_sweep = true;
  double dx = 0.0;
  double inv_dx = 0.0;
  const int *lake_of = nullptr;          // lake per cell in the lake forms
  const double *chan_level = nullptr;    // channel-lake levels, m
  const olake_record *olakes = nullptr;  // overland lakes
  const int *wet_mask = nullptr;         // wetland class per cell, null without wetlands
  const wetland_record *wet = nullptr;   // wetland classes
};

struct face_value {
  double q = 0.0;       // unit discharge from j towards its neighbour, m2/s
  bool tested = false;  // the face takes part in the split test
};

inline double floor_slope(double sf) {
  return std::fabs(sf) < min_face_slope ? min_face_slope : sf;
}

inline double sign_of(double sf) {
  return sf >= 0.0 ? 1.0 : -1.0;
}

// sign(Sf) sqrt(|Sf|) / n d^(5/3), 0 unless d > 0.
inline double manning_unit(double sf, double n, double d) {
  if (!(d > 0.0)) return 0.0;
  return sign_of(sf) * std::sqrt(std::fabs(sf)) / n * depth_53(d);
}

// Base part plus the turbulent and blend parts above the threshold, flow
// depth dd above it.
inline double wetland_above(const wetland_record &w, double sf, double dd) {
  if (!(dd > 0.0)) dd = 0.0;
  const double q0 = sf * w.threshold_depth * w.base_coef;
  const double qt =
      dd > 0.0 ? sign_of(sf) * std::sqrt(std::fabs(sf)) / w.wetland_n * depth_53(dd) : 0.0;
  if (dd > w.blend_depth || !(w.blend_depth > 0.0)) return q0 + qt;
  const double share = dd / w.blend_depth;
  return q0 + (1.0 - share) * dd * sf * w.laminar_coef + qt * share;
}

// A wetland class's law on the depth hw of the cell it is applied to.
inline double wetland_edge(const wetland_record &w, double sf, double hw, double dd) {
  if (hw - w.threshold_depth > 0.0) return wetland_above(w, sf, dd);
  return hw * sf * w.base_coef;
}

inline int wet_class(const face_inputs &in, int c) {
  return in.wet_mask != nullptr ? in.wet_mask[c] : 0;
}

// Face between two cells outside lakes. The upstream cell gives the flow
// depth above its own retention depth, in either direction.
inline face_value ordinary_face(const face_inputs &in, int j, int n) {
  const double *h = in.h;
  face_value v;
  const double sf = floor_slope(in.s0[j] - (h[n] - h[j]) * in.inv_dx);
  const int wj = wet_class(in, j);
  if (wj > 0) {
    const wetland_record &w = in.wet[wj];
    const bool n_wet = wet_class(in, n) > 0;
    const double e =
        sf >= 0.0 ? h[j] - w.threshold_depth : (n_wet ? h[n] - w.threshold_depth : h[n] - in.r[n]);
    v.tested = true;
    if (e > 0.0 && !n_wet) {
      if (sf >= 0.0) {
        v.q = depth_53(e) * std::sqrt(sf) / in.nr[n];
      } else {
        const double n_r = in.x_sweep ? in.nr[j] : in.nr[n];
        v.q = -std::sqrt(std::fabs(sf)) / n_r * depth_53(e);
      }
    } else if (e > 0.0) {
      const double dd = (sf >= 0.0 ? h[j] : h[n]) - w.threshold_depth;
      v.q = wetland_above(w, sf, dd);
    } else if (sf >= 0.0) {
      v.q = h[j] * sf * w.base_coef;
    } else {
      v.q = n_wet ? h[n] * sf * w.base_coef : 0.0;
    }
    return v;
  }
  // A cell below its retention depth gives nothing and is not tested.
  if (sf >= 0.0 && h[j] < in.r[j]) return v;
  v.tested = true;
  const double d = sf >= 0.0 ? h[j] - in.r[j] : h[n] - in.r[n];
  v.q = manning_unit(sf, in.nr[j], d);
  return v;
}

// Channel-lake form: j outside a lake, n in lake L (or the reverse).
inline face_value cell_to_chan_lake(const face_inputs &in, int j, double level) {
  const double *h = in.h;
  face_value v;
  v.tested = true;
  const double sf = floor_slope((in.z[j] + h[j] - level) * in.inv_dx);
  const int wj = wet_class(in, j);
  if (wj > 0) {
    const wetland_record &w = in.wet[wj];
    v.q = wetland_edge(w, sf, h[j], h[j] - w.threshold_depth);
    return v;
  }
  const double d = sf <= 0.0 ? level - in.z[j] : h[j] - in.r[j];
  v.q = manning_unit(sf, in.nr[j], d);
  return v;
}

inline face_value chan_lake_to_cell(const face_inputs &in, int j, int n, double level) {
  const double *h = in.h;
  face_value v;  // j lies in a lake: not tested
  const double sf = floor_slope((level - (in.z[n] + h[n])) * in.inv_dx);
  const int wc = in.x_sweep ? wet_class(in, n) : wet_class(in, j);
  if (wc > 0) {
    const wetland_record &w = in.wet[wc];
    const double dd =
        in.x_sweep && sf >= 0.0 ? level - in.z[j] - w.threshold_depth : h[n] - w.threshold_depth;
    v.q = wetland_edge(w, sf, h[n], dd);
    return v;
  }
  const double d = sf >= 0.0 ? level - in.z[n] : h[n] - in.r[n];
  v.q = manning_unit(sf, in.nr[n], d);
  return v;
}

// Overland-lake form, cell c outside lake `lake` (cell l): water running into
// the lake has the cell's own depth; water the lake passes out has the
// lake's depth over the edge.
inline face_value cell_and_olake(const face_inputs &in, int c, int l, double sf, bool into_lake) {
  const double *h = in.h;
  face_value v;
  if (!into_lake) {
    const olake_record &lake = in.olakes[in.lake_of[l]];
    v.q = manning_unit(sf, in.nr[l], olake_edge_depth(lake, in.z[l], in.z[c]));
    return v;
  }
  const int wc = wet_class(in, c);
  if (wc > 0) {
    const wetland_record &w = in.wet[wc];
    v.q = wetland_edge(w, sf, h[c], h[c] - w.threshold_depth);
    return v;
  }
  v.q = manning_unit(sf, in.nr[c], h[c] - in.r[c]);
  return v;
}

// The face of cell j in form F; its q stays 0 when the face is skipped.
template <form F>
inline face_value face_at(const face_inputs &in, int j) {
  const int n = in.nb[j];
  if (n == 0) return face_value{};
  if (in.dike != nullptr && (in.dike[j] & in.dike_bit) != 0) return face_value{};
  if constexpr (F == form::plain) {
    return ordinary_face(in, j, n);
  } else {
    const int lj = in.lake_of[j];
    const int ln = in.lake_of[n];
    if (lj > 0 && ln > 0) return face_value{};
    if (lj == 0 && ln == 0) return ordinary_face(in, j, n);
    if constexpr (F == form::channel_lake) {
      if (ln > 0) return cell_to_chan_lake(in, j, in.chan_level[ln]);
      return chan_lake_to_cell(in, j, n, in.chan_level[lj]);
    } else {
      if (ln > 0) {
        const double sf = floor_slope((in.h[j] + in.z[j] - in.olakes[ln].wse) * in.inv_dx);
        return cell_and_olake(in, j, n, sf, sf >= 0.0);
      }
      const double sf = floor_slope((in.olakes[lj].wse - (in.h[n] + in.z[n])) * in.inv_dx);
      return cell_and_olake(in, n, j, sf, sf < 0.0);
    }
  }
}

// Depth change the face gives j, m.
inline double face_transfer(double q, double dt, double dx) {
  return q * dt / dx;
}

// Split test of one face: too fast, too large a change, or j drained below
// the tolerance by this face alone.
inline bool face_fails(double q, double h_j, double dt, double dx) {
  const double du = std::fabs(q / dx * dt);
  const double dhh = -face_transfer(q, dt, dx);
  return du >= split_du || std::fabs(dhh) > max_height_change || h_j + dhh < split_negative_depth;
}

}  // namespace explicit_detail
