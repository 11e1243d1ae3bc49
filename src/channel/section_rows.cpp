// Mode 1 of one node row over a block of links: convert_section_row. The
// trapezoid links of the row are converted several at once where the
// processor has wide instructions (wide_instructions); the others, and the
// trapezoids whose closed forms need a case the lanes leave out, go through
// area_to_section one by one afterwards, so every value, failure key and
// message is that of the node-by-node conversion.
#include <algorithm>
#include <climits>
#include <cmath>

#include "channel/section_forms.h"

namespace {

using section_forms::area_tolerance;

// One trapezoid node from its area a0, bottom width b, side slope z, bed
// elevation bel and 1 / n, in the operations and order of
// trapezoid_area_to_depth, with every branch a choice so that the lanes of
// a loop can take it. taken is false where that form fails (the area below
// -area_tolerance) or would take pow (a ratio A / P below cube_root_floor);
// nothing of such a node is stored here. The work comes in two parts, the
// shape (its square roots and divisions) and the conveyance (its cube
// root), so that a row can take them in two loops: each one's chain is
// half as long, and a processor overlaps more nodes of it.
struct trapezoid_lane {
  double area;
  double depth;
  double surface;
  double conv;
  bool taken;
};
struct trapezoid_shape {
  double depth;
  double perimeter;
  double ratio;  // A / P
};

// side is sqrt(1 + z^2), as trapezoid_perimeter takes it.
[[gnu::always_inline]] inline trapezoid_shape trapezoid_sizes(double a0, double b, double z,
                                                              double side) {
  const double a = a0 < 0.0 ? 0.0 : a0;
  double y = a > 0.0 ? section_forms::trapezoid_depth(a, b, z) : 0.0;
  y = ((y > -area_tolerance) & (y < 0.0)) ? 0.0 : y;
  const double p = b + 2.0 * y * side;
  return {y, p, a / p};
}

[[gnu::always_inline]] inline trapezoid_lane trapezoid_conveyance(double a0, trapezoid_shape s,
                                                                  double bel, double inv_n) {
  trapezoid_lane r;
  const double a = a0 < 0.0 ? 0.0 : a0;
  const double k = inv_n * a * (s.ratio * inverse_cube_root(s.ratio));
  const bool wet = (s.depth > 0.0) & (s.perimeter > 0.0);
  r.area = a;
  r.depth = s.depth;
  r.surface = bel + s.depth;
  r.conv = wet ? k : 0.0;
  r.taken = !(a0 <= -area_tolerance) & !(wet & !(s.ratio >= cube_root_floor));
  return r;
}

[[gnu::always_inline]] inline trapezoid_lane trapezoid_node(double a0, double b, double z,
                                                            double bel, double inv_n) {
  return trapezoid_conveyance(a0, trapezoid_sizes(a0, b, z, std::sqrt(1.0 + z * z)), bel, inv_n);
}

// The trapezoid nodes of row k over the links [lo, hi) that trapezoid_node
// takes, at most lane_links of them; gives the number of nodes of the row it
// leaves. With kept roots, side_root holds each node's sqrt(1 + z^2); the
// root is the same number either way, and reading it leaves the shapes'
// divider to its two divisions and the depth's root.
template <bool kept_roots>
[[gnu::always_inline]] inline int trapezoid_lanes(const channel_network &net, double **area, int k,
                                                  int lo, int hi, double *const *side_root) {
  const int *const nx = net.nx;
  const double *const inv_n = net.inv_n;
  const double *const bel = net.bel[k];
  double *const a_row = area[k];
  double *const depth = net.chan_depth[k];
  double *const yp = net.yp[k];
  double *const conv = net.conv[k];
  const double *const b = net.bottom[k] + lo;
  const double *const z = net.sslope[k] + lo;
  const double *const side = kept_roots ? side_root[k] + lo : nullptr;
  long trapezoid[lane_links];  // 1 for a trapezoid node of the row, else 0
  const int n = hi - lo;
  row_trapezoids(net, lo, n, trapezoid);
  long nodes = 0;
#pragma omp simd reduction(+ : nodes)
  for (int j = 0; j < n; j++) {
    const long node = k <= nx[lo + j] ? 1 : 0;
    trapezoid[j] &= node;
    nodes += node;
  }
  // The shapes in an array each, which the lanes read and write whole.
  double depth_of[lane_links], perimeter_of[lane_links], ratio_of[lane_links];
  long below_zero = 0;  // some area of the lanes is negative (and becomes 0)
#pragma omp simd reduction(| : below_zero)
  for (int j = 0; j < n; j++) {
    const double root = kept_roots ? side[j] : std::sqrt(1.0 + z[j] * z[j]);
    const trapezoid_shape s = trapezoid_sizes(a_row[lo + j], b[j], z[j], root);
    depth_of[j] = s.depth;
    perimeter_of[j] = s.perimeter;
    ratio_of[j] = s.ratio;
    below_zero |= a_row[lo + j] < 0.0 ? 1 : 0;
  }
  double *const a_out = plain_stores(a_row);
  double *const depth_out = plain_stores(depth);
  double *const yp_out = plain_stores(yp);
  double *const conv_out = plain_stores(conv);
  // Only a negative area changes, so without one the areas are not stored
  // again (the routing's areas never are: it keeps them at 0 or above).
  const auto store_lanes = [&]<bool areas>() {
    long stored = 0;
    // The row's arrays are apart, and each lane reads and writes only its own.
#pragma omp simd reduction(+ : stored)
    for (int j = 0; j < n; j++) {
      const int i = lo + j;
      const trapezoid_lane r = trapezoid_conveyance(
          a_row[i], {depth_of[j], perimeter_of[j], ratio_of[j]}, bel[i], inv_n[i]);
      const bool store = (trapezoid[j] != 0) & r.taken;
      // Every lane stores, the nodes left their own value: a store under a
      // mask is slow on some processors, and the block's thread alone writes
      // these nodes in the sweep.
      if constexpr (areas) a_out[i] = choose_bits(store, r.area, a_row[i]);
      depth_out[i] = choose_bits(store, r.depth, depth[i]);
      yp_out[i] = choose_bits(store, r.surface, yp[i]);
      conv_out[i] = choose_bits(store, r.conv, conv[i]);
      stored += store;
    }
    return stored;
  };
  const long stored = below_zero != 0 ? store_lanes.template operator()<true>()
                                      : store_lanes.template operator()<false>();
  return static_cast<int>(nodes - stored);
}

[[gnu::always_inline]] inline int trapezoid_row_body(channel_network &net, double **area, int k,
                                                     int lo, int hi, double *const *side_root) {
  int left = 0;
  for (int first = lo; first < hi; first += lane_links) {
    const int last = std::min(hi, first + lane_links);
    left += side_root != nullptr ? trapezoid_lanes<true>(net, area, k, first, last, side_root)
                                 : trapezoid_lanes<false>(net, area, k, first, last, side_root);
  }
  return left;
}

int trapezoid_row_base(channel_network &net, double **area, int k, int lo, int hi,
                       double *const *side_root) {
  return trapezoid_row_body(net, area, k, lo, hi, side_root);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] int trapezoid_row_avx2(channel_network &net, double **area, int k, int lo,
                                               int hi, double *const *side_root) {
  return trapezoid_row_body(net, area, k, lo, hi, side_root);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] int trapezoid_row_avx512(channel_network &net,
                                                                      double **area, int k, int lo,
                                                                      int hi,
                                                                      double *const *side_root) {
  return trapezoid_row_body(net, area, k, lo, hi, side_root);
}
#endif

using trapezoid_row_fn = int (*)(channel_network &, double **, int, int, int, double *const *);

trapezoid_row_fn trapezoid_row_kernel() {
  return widest_form(trapezoid_row_base, TOLVA_AVX2_FORM(trapezoid_row_avx2),
                     TOLVA_AVX512_FORM(trapezoid_row_avx512));
}

}  // namespace

long convert_section_row(channel_network &net, double **area, int k, int lo, int hi, int &exceeded,
                         double *const *side_root) {
  long first = LONG_MAX;
  row_links(net, k, lo, hi);
  if (trapezoid_row_kernel()(net, area, k, lo, hi, side_root) == 0) return first;
  // The nodes left keep what they had, so the node-by-node form sees them
  // as the row's start left them.
  for (int i = lo; i < hi; i++) {
    if (k > net.nx[i]) continue;
    if (net.ltype[i] & link_trapezoid) {
      const int g = net.ldex[i];
      if (trapezoid_node(area[k][i], net.bottom[k][g], net.sslope[k][g], net.bel[k][i],
                         net.inv_n[i])
              .taken)
        continue;
    }
    first = std::min(first, area_to_section(net, area, i, k, exceeded));
  }
  return first;
}
