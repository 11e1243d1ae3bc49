// Continuity of the pipe network over one sub-step: superlink_continuity
// gives every node and superjunction the water it held plus what its flows
// and its inlet brought over the sub-step, cuts the flows out of a node or
// superjunction that would give more than it holds, and sets the depths and
// heads that hold the water. Each flow leaves one store and enters another
// by the same volume, so the network makes and loses no water here.
#include <algorithm>
#include <cmath>

#include "channel/superlink_solver.h"

namespace {

constexpr int limit_passes = 200;  // passes of the flow cuts; a chain of n nodes needs n at most
constexpr double shortfall_share = 1e-12;  // a smaller shortfall, of the water moved, is round-off

// Flows into and out of node k of superlink l (m3/s, both positive): the
// flow from upstream (Q_u at node 1) and the flow downstream (Q_d at the
// last node).
void node_in_out(const superlink_work &w, const double *const *q, int l, int k, int n, double &in,
                 double &out) {
  const double up = k == 1 ? w.Q_u[l] : q[k - 1][l];
  const double down = k == n + 1 ? w.Q_d[l] : q[k][l];
  in = std::max(up, 0.0) + std::max(-down, 0.0);
  out = std::max(-up, 0.0) + std::max(down, 0.0);
}

// Lateral inflow of node k (capture, or release when negative), m3/s.
double node_lateral(const superlink_network &net, int l, int k, int n) {
  return k > 1 && k <= n ? net.Q_node[k][l] : 0.0;
}

// Water of node k after the sub-step with the flows as they stand, m3.
double node_after(const superlink_network &net, const superlink_work &w, int l, int k, double s) {
  const int n = net.superlink_cnodes[l];
  double in = 0.0, out = 0.0;
  node_in_out(w, net.Q, l, k, n, in, out);
  return w.vol[k][l] + s * (node_lateral(net, l, k, n) + in - out);
}

// Cuts the flows out of the nodes of superlink l that would give more than
// they hold (down to the water at the least depth, or what they held when
// that was less); true when a flow was cut.
bool cut_link(superlink_network &net, superlink_work &w, int l, double s) {
  const int n = net.superlink_cnodes[l];
  double **q = net.Q;
  bool cut = false;
  for (int k = 1; k <= n + 1; k++) {
    double in = 0.0, out = 0.0;
    node_in_out(w, q, l, k, n, in, out);
    const double avail = w.vol[k][l] + s * (node_lateral(net, l, k, n) + in);
    const double after = avail - s * out;
    if (out <= 0.0 || after >= w.vol[k][l]) continue;
    const double least = std::min(w.vol[k][l], node_storage(net, l, k, sl_min_depth));
    if (after >= least - shortfall_share * (avail + s * out)) continue;
    const double f = std::max(avail - least, 0.0) / (s * out);
    double &up = k == 1 ? w.Q_u[l] : q[k - 1][l];
    double &down = k == n + 1 ? w.Q_d[l] : q[k][l];
    if (up < 0.0) up *= f;
    if (down > 0.0) down *= f;
    cut = true;
  }
  return cut;
}

// Water superjunction j receives over the sub-step with the flows as they
// stand: its surface and tile inflow and the flows of its superlinks (m3/s,
// into and out of it, both positive).
double junction_lateral(const superlink_network &net, int j) {
  return net.sjunc_type[j] < sl_outlet_to_surface ? net.sjunc_inflow[j] : 0.0;
}

void junction_in_out(const superlink_network &net, const superlink_work &w, int j, double &in,
                     double &out) {
  in = out = 0.0;
  const int first = net.sjunc_links_first[j], ending = net.sjunc_links_ending[j];
  for (int e = first; e < net.sjunc_links_first[j + 1]; e++) {
    const int l = net.sjunc_links[e];
    const double q = e < first + ending ? w.Q_d[l] : -w.Q_u[l];
    in += std::max(q, 0.0);
    out += std::max(-q, 0.0);
  }
}

double junction_held(const superlink_network &net, const superlink_work &w, int j) {
  return std::max(net.sjunc_area[j] * (w.H_prev[j] - net.sjunc_invert[j]), 0.0);
}

// Cuts the flows out of superjunctions that would give more than they hold.
bool cut_junctions(superlink_network &net, superlink_work &w, double s) {
  bool cut = false;
  for (int j = 1; j <= net.n_sjunc; j++) {
    if (net.bound[j]) continue;
    double in = 0.0, out = 0.0;
    junction_in_out(net, w, j, in, out);
    if (out <= 0.0) continue;
    const double avail = junction_held(net, w, j) + s * (junction_lateral(net, j) + in);
    if (avail - s * out >= -shortfall_share * (std::fabs(avail) + s * out)) continue;
    const double f = std::max(avail, 0.0) / (s * out);
    const int first = net.sjunc_links_first[j], ending = net.sjunc_links_ending[j];
    for (int e = first; e < net.sjunc_links_first[j + 1]; e++) {
      const int l = net.sjunc_links[e];
      if (e < first + ending) {
        if (w.Q_d[l] < 0.0) w.Q_d[l] *= f;
      } else if (w.Q_u[l] > 0.0) {
        w.Q_u[l] *= f;
      }
    }
    cut = true;
  }
  return cut;
}

// An outlet onto its cell or into a channel node holds no water of the
// network (its head stays at its invert): a flow out of it into the pipes,
// which an outlet invert above its pipe's end would draw, is cut to 0.
bool cut_outlet_backflow(const superlink_network &net, superlink_work &w) {
  bool cut = false;
  for (int j = 1; j <= net.n_sjunc; j++) {
    const int type = net.sjunc_type[j];
    if (!net.bound[j] || (type != sl_outlet_to_surface && type != sl_outlet_to_channel)) continue;
    const int first = net.sjunc_links_first[j], ending = net.sjunc_links_ending[j];
    for (int e = first; e < net.sjunc_links_first[j + 1]; e++) {
      double &q = e < first + ending ? w.Q_d[net.sjunc_links[e]] : w.Q_u[net.sjunc_links[e]];
      const bool back = e < first + ending ? q < 0.0 : q > 0.0;
      if (!back) continue;
      q = 0.0;
      cut = true;
    }
  }
  return cut;
}

bool cut_links(superlink_network &net, double s) {
  superlink_network *const pnet = &net;
  superlink_work *const pw = net.work;
  const int links = net.n_slink;
  int cut = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(pnet, pw) firstprivate(links, s) \
    reduction(max : cut) if (links >= sl_parallel_min_links)
  // clang-format on
  for (int l = 1; l <= links; l++)
    if (cut_link(*pnet, *pw, l, s)) cut = 1;
  return cut != 0;
}

// Depths of the nodes of every superlink from the water they hold now; what
// a node would hold below empty (round-off of the cuts) is a correction.
// Gives the last superlink whose water is no number, 0 when there is none.
int node_depths(superlink_network &net, double s, superlink_call &call) {
  superlink_network *const pnet = &net;
  superlink_work *const pw = net.work;
  const int links = net.n_slink;
  double created = 0.0;
  int count = 0, bad = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(pnet, pw) firstprivate(links, s) \
    reduction(+ : created, count) reduction(max : bad) if (links >= sl_parallel_min_links)
  // clang-format on
  for (int l = 1; l <= links; l++) {
    double **h = pnet->slink_node_depth;
    for (int k = 1; k <= pnet->superlink_cnodes[l] + 1; k++) {
      double v = node_after(*pnet, *pw, l, k, s);
      if (!std::isfinite(v)) {
        bad = l;
        continue;
      }
      if (v < 0.0) {
        created -= v;
        count++;
        v = 0.0;
      }
      pw->vol_new[k][l] = v;
      pw->vol[k][l] = v;  // the next sub-step starts from the water moved here
      const double guess = std::isfinite(h[k][l]) ? h[k][l] : 0.0;
      h[k][l] = depth_holding(*pnet, l, k, v, guess);
    }
  }
  call.cleanup += created;
  call.cleanup_count += count;
  return bad;
}

// Heads of the superjunctions from the water they hold now (the set-up gave
// each a plan area); what one would hold below empty (round-off of the
// cuts) is a correction. Gives the first superjunction whose water is no
// number, 0 when there is none.
int junction_heads(superlink_network &net, double s, superlink_call &call) {
  superlink_work &w = *net.work;
  for (int j = 1; j <= net.n_sjunc; j++) {
    if (net.bound[j]) continue;
    double in = 0.0, out = 0.0;
    junction_in_out(net, w, j, in, out);
    double v = junction_held(net, w, j) + s * (junction_lateral(net, j) + in - out);
    if (!std::isfinite(v)) return j;
    const double area = net.sjunc_area[j];
    if (v < 0.0) {
      call.cleanup -= v;
      call.cleanup_count++;
      v = 0.0;
    }
    w.sj_vol_new[j] = v;
    net.sjunc_head[j] = area > 0.0 ? net.sjunc_invert[j] + v / area
                                   : std::max(net.sjunc_head[j], net.sjunc_invert[j]);
  }
  return 0;
}

}  // namespace

bool superlink_continuity(superlink_network &net, double s, superlink_call &call) {
  superlink_work &w = *net.work;
  if (cut_outlet_backflow(net, w)) call.limited = 1;
  for (int pass = 0; pass < limit_passes; pass++) {
    const bool junctions = cut_junctions(net, w, s);
    const bool links = cut_links(net, s);
    if (junctions || links) call.limited = 1;
    if (!junctions && !links) break;
  }
  if (const int l = node_depths(net, s, call); l != 0) {
    echo_printf("Error: the flows of superlink %d are not numbers; the pipe network stops.\n", l);
    return false;
  }
  w.vol_from_depths = false;
  if (const int j = junction_heads(net, s, call); j != 0) {
    echo_printf("Error: the flows at superjunction %d are not numbers; the pipe network stops.\n",
                j);
    return false;
  }
  return true;
}
