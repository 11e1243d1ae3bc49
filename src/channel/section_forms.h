// Folder-private forms of the cross-section conversions that the routing
// sweeps inline: the failure kinds and their keys, the trapezoid's closed
// forms, area_to_section, mode 1 of one node (the trapezoid inline, the
// other sections through ex_section_area_node), and convert_section_row,
// mode 1 of one node row over a block of links.
#pragma once

#include <climits>
#include <cmath>

#include "channel/channel.h"

namespace section_forms {

constexpr double area_tolerance = 1e-4;  // trapezoid areas above -this count as 0, m2

// Failures, in the order of their messages.
enum section_fail : int {
  fail_none = 0,
  fail_trap_area,
  fail_bp_area,
  fail_two_stage_area,
  fail_two_stage_root_low,
  fail_two_stage_depth_low,
  fail_two_stage_root_high,
  fail_two_stage_yabf,
  fail_two_stage_depth,
  fail_trap_depth,
  fail_bp_depth,
  fail_two_stage_neg_depth,
  fail_table,
};
constexpr long fail_kinds = 16;

// Key of a failure of kind `kind` at node `node` of link `link`: the
// smallest key of several is the first failure in link and node order.
inline long fail_key(int node_stride, int link, int node, int kind) {
  const long stride = static_cast<long>(node_stride) + 1;
  return (static_cast<long>(link) * stride + node) * fail_kinds + kind;
}

// Depth of a trapezoid of bottom b and side slope z holding area a; written
// without the cancellation of (sqrt(b^2 + 4za) - b) / 2z, so z = 0 gives a / b.
inline double trapezoid_depth(double a, double b, double z) {
  const double root = std::sqrt(b * b + 4.0 * z * a);
  const double denominator = b + root;
  return denominator > 0.0 ? 2.0 * a / denominator : 0.0;
}

// Wetted perimeter of a trapezoid at depth y.
inline double trapezoid_perimeter(double y, double b, double z) {
  return b + 2.0 * y * std::sqrt(1.0 + z * z);
}

// Manning conveyance (1/n) A (A/P)^(2/3); 0 without a wetted perimeter.
inline double manning_conveyance(double inv_n, double a, double p) {
  return p > 0.0 ? inv_n * a * pow_two_thirds(a / p) : 0.0;
}

inline int trapezoid_area_to_depth(channel_network &net, double **area, int i, int k) {
  const int g = net.ldex[i];
  const double b = net.bottom[k][g];
  const double z = net.sslope[k][g];
  double a = area[k][i];
  if (a <= -area_tolerance) return fail_trap_area;
  if (a < 0.0) {
    a = 0.0;
    area[k][i] = 0.0;
  }
  double y = a > 0.0 ? trapezoid_depth(a, b, z) : 0.0;
  if (y > -area_tolerance && y < 0.0) y = 0.0;
  net.chan_depth[k][i] = y;
  net.yp[k][i] = net.bel[k][i] + y;
  net.conv[k][i] =
      y > 0.0 ? manning_conveyance(net.inv_n[i], a, trapezoid_perimeter(y, b, z)) : 0.0;
  return fail_none;
}

}  // namespace section_forms

// Mode 1 of node k of link i from the areas `area`, as ex_section_link
// converts it; LONG_MAX or the failure's key.
inline long area_to_section(channel_network &net, double **area, int i, int k, int &exceeded) {
  if (!(net.ltype[i] & link_trapezoid)) return ex_section_area_node(net, area, i, k, exceeded);
  const int fail = section_forms::trapezoid_area_to_depth(net, area, i, k);
  return fail == section_forms::fail_none ? LONG_MAX
                                          : section_forms::fail_key(net.node_stride, i, k, fail);
}

// Mode 1 of node k of the links [lo, hi) that have it, from `area`, as
// area_to_section converts each; the smallest failure key or LONG_MAX.
// side_root, where given, holds sqrt(1 + z^2) of every node's side slope z
// (keep_side_roots), which the row then reads instead of taking the root.
long convert_section_row(channel_network &net, double **area, int k, int lo, int hi, int &exceeded,
                         double *const *side_root = nullptr);
