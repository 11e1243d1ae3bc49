// Cross-sections of the channel nodes: ex_section converts flow area to depth
// (mode 1) or water surface to area (mode 2) for trapezoid, break-point and
// two-stage trapezoid nodes. One call sweeps every node of every link; links
// run in parallel and the first failing node (in link and node order) is
// reported after the loop. ex_section_node converts one node.
#include "channel/channel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "channel/section_forms.h"

namespace {

using namespace section_forms;

constexpr double two_thirds = 2.0 / 3.0;
constexpr double five_thirds = 5.0 / 3.0;

// Table numbers start at 1, and a slot in range can still be empty, so the row pointer is tested
// too.
bool table_valid(const channel_network &net, int t) {
  return t >= 1 && t <= net.num_bp_tables && net.xarea[t] != nullptr;
}

// Inverts a break-point table whose row j holds the area and conveyance at height j * dh, with
// rows from 1 to n. An area below row 1, beyond row n or between two rows each has its own
// formula. Depth, water surface and conveyance are stored at the end, so a failing node keeps its
// old values.
int breakpoint_area_to_depth(channel_network &net, double **area, int i, int k, int &exceeded) {
  const double a = area[k][i];
  const int t = net.table_num[k][i];
  if (a < 0.0) return fail_bp_area;
  if (!table_valid(net, t)) return fail_table;
  if (a == 0.0) {
    net.yp[k][i] = net.bel[k][i];
    net.conv[k][i] = 0.0;
    net.chan_depth[k][i] = 0.0;
    return fail_none;
  }
  const int n = net.numhts[t];
  const double dh = net.ht_spc[t];
  double **xa = net.xarea;
  double **xk = net.xk;
  double y, conv;
  if (a < xa[t][1]) {
    // Below the first row the area is taken to grow with the 5/3 power of depth, so the inverse is
    // the power 3/5. With half the area of row 1, y is 0.5^0.6 = 0.66 of dh, and the conveyance is
    // again half that of row 1.
    y = dh * std::pow(a / xa[t][1], 0.6);
    conv = xk[t][1] * pow_five_thirds(y / dh);
  } else if (a > xa[t][n]) {
    y = n * dh + dh * (a - xa[t][n]) / (xa[t][n] - xa[t][n - 1]);
    conv = xk[t][n] + (y - n * dh) * (xk[t][n] - xk[t][n - 1]) / dh;
    exceeded = 1;
  } else {
    // The search has a strict upper bound, so an area equal to the last row matches no interval.
    // Starting m at n - 1 covers that case and gives y = n * dh.
    int m = n - 1;
    for (int j = 1; j <= n - 1; j++)
      if (xa[t][j] <= a && a < xa[t][j + 1]) {
        m = j;
        break;
      }
    y = m * dh + dh * (a - xa[t][m]) / (xa[t][m + 1] - xa[t][m]);
    conv = xk[t][m] + (y - m * dh) * (xk[t][m + 1] - xk[t][m]) / dh;
  }
  net.conv[k][i] = conv;
  net.chan_depth[k][i] = y;
  net.yp[k][i] = net.bel[k][i] + y;
  return fail_none;
}

// Treats the section as two stacked trapezoids: bottom b and side slope z up to depth hb, then
// slope z2 on a bottom as wide as the lower part's top. Geometry is looked up through ldex,
// roughness by the link itself.
int two_stage_area_to_depth(channel_network &net, double **area, int i, int k) {
  const int g = net.ldex[i];
  const double b = net.bottom[k][g];
  const double z = net.sslope[k][g];
  const double z2 = net.sslope2[k][g];
  const double hb = net.bankfull_dep[k][g];
  const double a = area[k][i];
  if (a < 0.0) return fail_two_stage_area;
  const double a_bank = (b + z * hb) * hb;
  if (a <= a_bank) {
    const double d = b * b + 4.0 * z * a;
    if (d < 0.0) return fail_two_stage_root_low;
    // The root of z*y^2 + b*y = a is written with the square root in the denominator, so vertical
    // sides (z = 0) work and give a / b. With b = 2, z = 1 and a = 3, d is 16 and y = 6 / (2 + 4)
    // = 1. Zero area is split off because b = 0 would make it 0 / 0.
    const double y = a > 0.0 ? 2.0 * a / (b + std::sqrt(d)) : 0.0;
    net.chan_depth[k][i] = y;
    if (y < 0.0) return fail_two_stage_depth_low;
    net.yp[k][i] = net.bel[k][i] + y;
    const double p = trapezoid_perimeter(y, b, z);
    net.conv[k][i] = p > 0.0 ? net.inv_n[i] * a * pow_two_thirds(a / p) : 0.0;
    return fail_none;
  }
  const double t_bank = b + 2.0 * z * hb;
  // The same quadratic, for the area above bankfull. With b = 2, z = 1, hb = 1, z2 = 1 and a = 8,
  // the lower part holds 3 and t_bank is 4, so d = 16 + 4 * 5 = 36, y_above = 10 / (4 + 6) = 1 and
  // y = 2.
  const double d = t_bank * t_bank + 4.0 * z2 * (a - a_bank);
  if (d < 0.0) return fail_two_stage_root_high;
  const double denominator = t_bank + std::sqrt(d);
  const double y_above = denominator > 0.0 ? 2.0 * (a - a_bank) / denominator : 0.0;
  if (y_above < 0.0) return fail_two_stage_yabf;
  const double y = hb + y_above;
  net.chan_depth[k][i] = y;
  if (y < 0.0) return fail_two_stage_depth;
  net.yp[k][i] = net.bel[k][i] + y;
  const double p = b + 2.0 * hb * std::sqrt(1.0 + z * z) + 2.0 * y_above * std::sqrt(1.0 + z2 * z2);
  net.conv[k][i] = p > 0.0 ? net.inv_n[i] * a * pow_two_thirds(a / p) : 0.0;
  return fail_none;
}

int trapezoid_depth_to_area(channel_network &net, int i, int k) {
  const int g = net.ldex[i];
  const double b = net.bottom[k][g];
  const double z = net.sslope[k][g];
  const double y = net.yp[k][i] - net.bel[k][i];
  if (y < 0.0) return fail_trap_depth;
  const double root = std::sqrt(1.0 + z * z);
  const double t = b + 2.0 * z * y;
  const double a = (b + z * y) * y;
  const double p = b + 2.0 * y * root;
  const double inv_n = net.inv_n[i];
  net.topw[k][i] = t;
  net.area[k][i] = a;
  // A section with no bottom width and no depth has no wetted perimeter, and a / p would be 0 / 0.
  if (p <= 0.0) {
    net.conv[k][i] = 0.0;
    net.dconv[k][i] = 0.0;
    return fail_none;
  }
  // (A/P)^(2/3) serves both: A^(2/3) P^(-2/3) and A^(5/3) P^(-5/3) = (A/P)^(2/3) A/P.
  const double r = a / p;
  const double r23 = pow_two_thirds(r);
  net.conv[k][i] = inv_n * a * r23;
  // Derivative of A^(5/3) P^(-2/3) by depth, where dA/dy is the top width t and dP/dy is 2 * root.
  net.dconv[k][i] = inv_n * (five_thirds * r23 * t - two_thirds * r23 * r * 2.0 * root);
  return fail_none;
}

int breakpoint_depth_to_area(channel_network &net, int i, int k, int &exceeded) {
  const double y = net.yp[k][i] - net.bel[k][i];
  const int t = net.table_num[k][i];
  if (y < 0.0) return fail_bp_depth;
  if (!table_valid(net, t)) return fail_table;
  const int n = net.numhts[t];
  const double dh = net.ht_spc[t];
  double **xa = net.xarea;
  double **xt = net.xtw;
  double **xk = net.xk;
  if (y < dh) {
    // The counterpart of the 0.6 power in breakpoint_area_to_depth: a shallow depth turned into
    // area and back returns the same depth.
    const double s = pow_five_thirds(y / dh);
    net.area[k][i] = xa[t][1] * s;
    net.topw[k][i] = xt[t][1] * s;
    net.conv[k][i] = xk[t][1] * s;
    net.dconv[k][i] = xk[t][1] * std::pow(y, two_thirds) / std::pow(dh, five_thirds);
  } else if (y > n * dh) {
    // Running past the table is not a failure: the values are extrapolated from the last interval
    // and the caller is told through the flag.
    exceeded = 1;
    const double r = y - n * dh;
    net.area[k][i] = xa[t][n] + r * (xa[t][n] - xa[t][n - 1]) / dh;
    net.topw[k][i] = xt[t][n] + r * (xt[t][n] - xt[t][n - 1]) / dh;
    net.conv[k][i] = xk[t][n] + r * (xk[t][n] - xk[t][n - 1]) / dh;
    net.dconv[k][i] = (xk[t][n] - xk[t][n - 1]) / dh;
  } else {
    int m = static_cast<int>(y / dh);
    // A depth of exactly n * dh gives m = n, and the interpolation would then read row n + 1. With
    // dh = 0.5 and y = 1.3, m is 2 and r is 0.3, so the result lies 60 % of the way from row 2 to
    // row 3.
    if (m > n - 1) m = n - 1;
    const double r = y - m * dh;
    net.area[k][i] = xa[t][m] + r * (xa[t][m + 1] - xa[t][m]) / dh;
    net.topw[k][i] = xt[t][m] + r * (xt[t][m + 1] - xt[t][m]) / dh;
    net.conv[k][i] = xk[t][m] + r * (xk[t][m + 1] - xk[t][m]) / dh;
    net.dconv[k][i] = (xk[t][m + 1] - xk[t][m]) / dh;
  }
  return fail_none;
}

int two_stage_depth_to_area(channel_network &net, int i, int k) {
  const int g = net.ldex[i];
  const double b = net.bottom[k][g];
  const double z = net.sslope[k][g];
  const double z2 = net.sslope2[k][g];
  const double hb = net.bankfull_dep[k][g];
  const double y = net.yp[k][i] - net.bel[k][i];
  const double inv_n = net.inv_n[i];
  if (y < 0.0) return fail_two_stage_neg_depth;
  double t, a, p, dconv;
  // Both branches give the same width, area and perimeter at y = hb. The derivative steps there
  // when z and z2 differ, because the perimeter then grows along the upper sides.
  if (y <= hb) {
    t = 2.0 * z * y + b;
    a = (z * y + b) * y;
    p = 2.0 * y * std::sqrt(1.0 + z * z) + b;
    const double r = p > 0.0 ? a / p : 0.0;
    dconv = inv_n * (std::pow(r, 0.6666667) * (2.0 * z * y + b) * 1.66667 -
                     std::sqrt(1.0 + z * z) * 1.33333 * std::pow(r, 1.6666667));
  } else {
    const double y_above = y - hb;
    t = b + 2.0 * z * hb + 2.0 * z2 * y_above;
    // Mean of the widths at bankfull and at the surface times the height between them, plus the
    // full lower trapezoid. With b = 2, z = 1, hb = 1, z2 = 1 and y = 2, t is 6 and a = (4 + 6) *
    // 1 / 2 + 3 = 8.
    a = (b + 2.0 * z * hb + t) * y_above / 2.0 + (z * hb + b) * hb;
    p = b + 2.0 * hb * std::sqrt(1.0 + z * z) + 2.0 * y_above * std::sqrt(1.0 + z2 * z2);
    const double r = a / p;
    dconv = inv_n * (five_thirds * std::pow(r, 0.6666667) * t -
                     (4.0 / 3.0) * std::pow(r, 1.6666667) * std::sqrt(1.0 + z2 * z2));
  }
  net.topw[k][i] = t;
  net.area[k][i] = a;
  net.conv[k][i] = p > 0.0 ? inv_n * std::pow(a, 1.666667) / std::pow(p, 0.666667) : 0.0;
  net.dconv[k][i] = dconv;
  return fail_none;
}

// Converts node k of link i, in mode 1 from the areas `area`; gives the
// failure's kind.
int convert_node(channel_network &net, double **area, int mode, int i, int k, int &exceeded) {
  const int ltype = net.ltype[i];
  int fail = fail_none;
  // In mode 1 a single form is used, the trapezoid first if several type bits are set. A link with
  // none of the three bits is left untouched and counts as a success.
  if (mode == 1) {
    if (ltype & link_trapezoid)
      fail = trapezoid_area_to_depth(net, area, i, k);
    else if (ltype & link_breakpoint)
      fail = breakpoint_area_to_depth(net, area, i, k, exceeded);
    else if (ltype & link_two_stage)
      fail = two_stage_area_to_depth(net, area, i, k);
  } else {
    // In mode 2 the forms whose bits are set run in turn, later ones overwriting earlier results,
    // until one fails.
    if (ltype & link_trapezoid) fail = trapezoid_depth_to_area(net, i, k);
    if (fail == fail_none && (ltype & link_breakpoint))
      fail = breakpoint_depth_to_area(net, i, k, exceeded);
    if (fail == fail_none && (ltype & link_two_stage)) fail = two_stage_depth_to_area(net, i, k);
  }
  return fail;
}

// Sweeps the nodes of link i; gives the first failure's kind and its node.
int convert_link(channel_network &net, double **area, int mode, int i, int &node, int &exceeded) {
  for (int k = 1; k <= net.nx[i]; k++) {
    const int fail = convert_node(net, area, mode, i, k, exceeded);
    if (fail != fail_none) {
      node = k;
      return fail;
    }
  }
  return fail_none;
}

void report_section_fail(int kind, int link, int node) {
  const long l = link, n = node;
  switch (kind) {
    case fail_trap_area:
      raise_explained("In ex_section - 1\nprogram stopped for negative area, node %d, link %d\n",
                      node, link);
      break;
    case fail_bp_area:
      raise_explained("In ex_section - 4\nprogram stopped for negative area, node %d, link %d\n",
                      node, link);
      break;
    case fail_two_stage_area:
      raise_explained("In ex_section - 5\nstopped for negative area, node %d, link %d\n", node,
                      link);
      break;
    case fail_two_stage_root_low:
      raise_explained(
          "in ex_section - 1, negative square root at:\nlink %ld node %ld.  Program stopped.\n", l,
          n);
      break;
    case fail_two_stage_depth_low:
      raise_explained(
          "in ex_section - 2, negative depth at:\nlink %ld node %ld.  Program stopped.\n", l, n);
      break;
    case fail_two_stage_root_high:
      raise_explained(
          "in ex_section - 3, negative square root at:\nlink %ld node %ld.  Program stopped.\n", l,
          n);
      break;
    case fail_two_stage_yabf:
      raise_explained("in ex_section - 4, negative yabf at:\nlink %d node %d\n", link, node);
      break;
    case fail_two_stage_depth:
      raise_explained("in ex_section - 4, negative depth at:\nlink %d node %d.  Program stopped.\n",
                      link, node);
      break;
    case fail_trap_depth:
      raise_explained("In ex_section - 1\nprogram stopped for negative depth, node %d, link %d\n",
                      node, link);
      break;
    case fail_bp_depth:
      raise_explained("In ex_section - 3\nprogram stopped for negative depth, node %d, link %d\n",
                      node, link);
      break;
    case fail_two_stage_neg_depth:
      raise_explained("In ex_section - 4\nprogram stopped for negative depth, node %d, link %d\n",
                      node, link);
      break;
    default:
      std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
      raise_explained("%s", "");
      break;
  }
}

}  // namespace

// The thread count follows the total number of nodes but is capped at the number of links, because
// one link is the smallest piece of work ex_section hands out.
int chan_link_threads(const channel_network &net) {
  if (net.nx == nullptr || net.links < 1) return 1;
  long nodes = 0;
  for (int i = 1; i <= net.links; i++) nodes += net.nx[i];
  return std::min(loop_threads(nodes, chan_min_thread_nodes), net.links);
}

void ex_section(channel_network &net, int mode) {
  if (mode != 1 && mode != 2) return;
  if (net.area == nullptr || net.yp == nullptr) return;
  channel_network *const network = &net;
  const int links = net.links;
  // LONG_MAX stands for no failure, so the minimum over the links picks the first failure whatever
  // the number of threads.
  long first_fail = LONG_MAX;
  int exceeded = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(network) \
    firstprivate(links, mode) reduction(min : first_fail) reduction(max : exceeded) \
    num_threads(chan_link_threads(*network))
  // clang-format on
  for (int i = 1; i <= links; i++) {
    // Each link fills its own flag and the reduction merges them, so the network's flag is written
    // once, after the loop. It is raised there but not cleared.
    int link_exceeded = 0;
    first_fail =
        std::min(first_fail, ex_section_link(*network, network->area, mode, i, link_exceeded));
    exceeded = std::max(exceeded, link_exceeded);
  }
  if (exceeded) net.xsec_table_exceeded = 1;
  ex_section_report(first_fail, net.node_stride);
}

long ex_section_link(channel_network &net, double **area, int mode, int link, int &exceeded) {
  int node = 0;
  const int kind = convert_link(net, area, mode, link, node, exceeded);
  return kind == fail_none ? LONG_MAX : fail_key(net.node_stride, link, node, kind);
}

// Takes the areas from the caller's array instead of net.area. A table overrun is left in
// exceeded, which is set to 1 but not reset, so the caller must start it at 0;
// net.xsec_table_exceeded is not touched.
long ex_section_area_node(channel_network &net, double **area, int link, int node, int &exceeded) {
  const int kind = convert_node(net, area, 1, link, node, exceeded);
  return kind == fail_none ? LONG_MAX : fail_key(net.node_stride, link, node, kind);
}

// Unpacks a key in which the kind is the lowest digit, then the node, then the link, so a smaller
// key means an earlier link or node. With node_stride = 20 the stride is 21, and a rest of 68
// gives link 3 and node 5. The stride must match the one the key was built with.
void ex_section_report(long key, int node_stride) {
  if (key == LONG_MAX) return;
  const long stride = static_cast<long>(node_stride) + 1;
  const int kind = static_cast<int>(key % fail_kinds);
  const long rest = key / fail_kinds;
  report_section_fail(kind, static_cast<int>(rest / stride), static_cast<int>(rest % stride));
}

void ex_section_node(channel_network &net, int mode, int link, int node) {
  if ((mode != 1 && mode != 2) || net.area == nullptr || net.yp == nullptr) return;
  // A link or node out of range is ignored without a message. The link is tested first because it
  // indexes nx.
  if (link < 1 || link > net.links || node < 1 || node > net.nx[link]) return;
  int exceeded = 0;
  const int fail = convert_node(net, net.area, mode, link, node, exceeded);
  if (exceeded) net.xsec_table_exceeded = 1;
  if (fail != fail_none) report_section_fail(fail, link, node);
}
