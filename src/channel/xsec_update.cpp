// Cross-sections after bed change: xsec_update lowers (erosion) or raises
// (deposition) the wet points of each erodible break-point node's section,
// the deepest most, until the volume between the old and the new section
// matches the node's change of bed sand, and moves its bed by the change of
// the lowest point; channel_bed_change runs it at an event end and gives
// the erodible trapezoid nodes the beds the bed load derived.
#include "channel/channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model_state.h"

namespace {

constexpr double change_eps = 1e-16;  // m3 or m: smaller changes count as none
constexpr int max_segments = 49;      // a 50th wet segment stops the update
constexpr int max_iterations = 500;   // shift iterations of one node
constexpr double volume_tol = 1e-5;   // relative misfit of the moved volume

bool failed() {
  return global_error.error_flag != 0 || global_error.code != 0;
}

struct segment {
  int begin = 0, end = 0;
};

// Wet segments of section y (points 1..n) at level e; false after a reported stop.
bool wet_segments(const double *y, int n, double e, int link, segment *seg, int &count) {
  count = 0;
  bool open = false;
  int opener = 0;
  for (int j = 1; j <= n; ++j) {
    if (!open) {
      if (y[j] > e) continue;
      if (count == max_segments) return report_jagged_section(link, true);
      seg[count].begin = j == 1 ? 1 : j - 1;
      open = true;
      opener = j;
    } else if (j != opener && y[j] >= e) {
      seg[count++].end = j;
      open = false;
    }
  }
  if (open) seg[count++].end = n;
  return true;
}

struct node_section {
  const double *x;   // point x, m
  const double *y0;  // stored point elevations, m
  double *y;         // working copy, m
  double z0;         // lowest stored point, m
  double depth;      // greatest depth reached at the node, m
  double dx;         // reach length of the node, m
};

// Shifts the wet points until they displace volume `target` (m3, positive
// for erosion); false after a reported stop.
bool shift_points(const node_section &n, const segment *seg, int count, double target, double s,
                  int node, int link) {
  for (int m = 1;; ++m) {
    double volume = 0.0, length = 0.0;
    for (int g = 0; g < count; ++g) {
      n.y[seg[g].begin] = n.y0[seg[g].begin];
      for (int l = seg[g].begin + 1; l <= seg[g].end; ++l) {
        const double ratio = std::min((n.y0[l] - n.z0) / n.depth, 1.0);
        n.y[l] -= target < 0.0 ? (1.0 - std::sqrt(ratio)) * s : (1.0 - ratio) * s;
        const double w = n.x[l] - n.x[l - 1];
        volume += ((n.y0[l] - n.y[l]) + (n.y0[l - 1] - n.y[l - 1])) * w / 2.0 * n.dx;
        length += std::hypot(n.y[l] - n.y[l - 1], w);
      }
    }
    if (m > max_iterations) {
      raise_explained(
          "In xsec_update- \nprogram stopped for difficulty in convergence, node %d, link %d\n",
          node, link);
      return false;
    }
    if (!(length > change_eps) || !(std::fabs((volume - target) / target) > volume_tol))
      return true;
    s = (target - volume) / (length * n.dx);
  }
}

// The node's new section and bed; false after a reported stop.
bool update_node(model_state &st, int link, int i) {
  channel_network &net = st.chan;
  chan_sed_arrays &a = st.chan_sed;
  const int b = net.bplink[link];
  const int t = net.table_num[i][link];
  if (b < 1 || b > net.num_erodible_bp || t < 1 || t > net.num_bp_tables) return true;
  double target = (net.ch_sand_vol0[b][i] - a.ch_sand_vol[i][link][0]) /
                  (1.0 - st.run_params.sed_porosity);  // bed volume lost, m3
  if (std::fabs(target) <= change_eps) return true;
  if (target > change_eps && a.new_bel[i][link] <= a.min_bel[i][link]) return true;
  const int points = net.numpairs[t];
  node_section n{net.xbp_lnn[b][i], net.ybp_lnn[b][i], a.xsec_work, 0.0, 0.0, net.dx[link]};
  std::copy(n.y0 + 1, n.y0 + points + 1, n.y + 1);
  n.depth = net.max_yp[b][i] - net.bel[i][link];
  if (n.depth < 0.0) {
    raise_explained("In ex_section - 3\nprogram stopped for negative depth, node %d, link %d\n", i,
                    link);
    return false;
  }
  if (!(n.depth > change_eps)) return true;  // no water ever stood above the bed
  n.z0 = *std::min_element(n.y0 + 1, n.y0 + points + 1);
  const double step = net.ht_spc[t];
  const int r = std::max(1, std::min(net.numhts[t], static_cast<int>(n.depth / step) + 1));
  const double level = n.z0 + r * step;
  const double wet = net.xp[t][r] * n.dx;
  if (!(wet > 0.0)) return true;
  double s = target / wet;  // first vertical change at the deepest point, m
  if (n.depth < std::fabs(s)) {
    echo_printf(
        "In xsec_update - 3\n"
        "It is impossible that change of stream bed elevation is greater than maximum channel "
        "depth\n"
        "Setting the change in stream bed elevation equal to the depth of the channel\n");
    s = s < -change_eps ? -n.depth : n.depth;
    target = wet * s;
  }
  segment seg[max_segments];
  int count = 0;
  if (!wet_segments(n.y0, points, level, link, seg, count)) return false;
  if (!shift_points(n, seg, count, target, s, i, link)) return false;
  const double z1 = *std::min_element(n.y + 1, n.y + points + 1);
  // The stored section and bed stand for the reference sand, so the bed
  // follows the whole change from them, never adding it twice.
  a.new_bel[i][link] = std::max(net.bel[i][link] + (z1 - n.z0), a.min_bel[i][link]);
  if (!st.adjust_channel_bed_on) return true;
  std::copy(n.y + 1, n.y + points + 1, net.ybp_lnn[b][i] + 1);
  net.bel[i][link] = a.new_bel[i][link];
  xsec_depth_table(net, st.chan_in.mesh_on, link, i);
  return !failed();
}

bool make_work_state(model_state &st) {
  channel_network &net = st.chan;
  chan_sed_arrays &a = st.chan_sed;
  if (a.min_bel != nullptr && a.xsec_work != nullptr) return true;
  alloc_matrix_named(net.maxnodes + 1, net.links + 1, &a.min_bel, "min_bel");
  alloc_vector_named(&a.xsec_work, net.max_npairs + 2, "xsec_work");
  if (a.min_bel == nullptr || a.xsec_work == nullptr) {
    raise_explained("Error: the cross-section update has no work arrays; the run stops.\n");
    return false;
  }
  for (int l = 1; l <= net.links; ++l)
    for (int k = 1; k <= net.maxnodes; ++k)
      a.min_bel[k][l] = net.bel[k][l] - (net.max_eros != nullptr ? net.max_eros[k][l] : 0.0);
  return true;
}

bool erodible_breakpoint(int ltype) {
  return (ltype & link_breakpoint) && (ltype & link_erodible);
}

}  // namespace

void xsec_update(model_state &state) {
  channel_network &net = state.chan;
  chan_sed_arrays &a = state.chan_sed;
  if (net.num_erodible_bp < 1 || a.new_bel == nullptr || a.ch_sand_vol == nullptr ||
      net.ch_sand_vol0 == nullptr || net.max_yp == nullptr)
    return;
  if (!make_work_state(state)) return;
  for (int l = 1; l <= net.links; ++l) {
    if (!erodible_breakpoint(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i)
      if (!update_node(state, l, i)) return;
  }
}

void channel_bed_change(model_state &state) {
  channel_network &net = state.chan;
  chan_sed_arrays &a = state.chan_sed;
  if (!state.chan_sediment_on || state.sediment_mode != 1 || a.new_bel == nullptr) return;
  bool erodible = false;
  for (int l = 1; l <= net.links; ++l) erodible = erodible || (net.ltype[l] & link_erodible);
  if (!erodible) return;
  xsec_update(state);
  if (failed() || !state.adjust_channel_bed_on) return;
  ex_section(net, 1);
  if (failed()) return;
  // The applied sections stand for the sand now in the bed.
  for (int l = 1; l <= net.links && net.ch_sand_vol0 != nullptr; ++l) {
    if (!erodible_breakpoint(net.ltype[l]) || net.bplink[l] < 1) continue;
    for (int i = 1; i <= net.nx1[l] && i <= net.maxnodes; ++i)
      net.ch_sand_vol0[net.bplink[l]][i] = a.ch_sand_vol[i][l][0];
  }
  bool changed = false;
  for (int l = 1; l <= net.links; ++l) {
    const int t = net.ltype[l];
    if (!(t & link_erodible) || !(t & link_trapezoid) || (t & link_breakpoint)) continue;
    for (int i = 1; i <= net.og_nx1[l]; ++i) {
      if (net.bel[i][l] == a.new_bel[i][l]) continue;
      net.bel[i][l] = a.new_bel[i][l];
      net.yp[i][l] = net.chan_depth[i][l] + net.bel[i][l];
      changed = true;
    }
  }
  if (changed) ex_section(net, 2);
}
