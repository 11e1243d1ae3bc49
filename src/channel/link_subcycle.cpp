// Links that take sub-steps of their own inside the network's: on a nearly
// flat surface (a pool behind a confluence, a small tributary meeting a
// large link, a flat outlet reach) the slope law is stiff, and such a pool
// would hold every sub-step of the network to its own.
// choose_sub_cycled_links picks them at the start of a channel step and
// groups the ones that join one another; sub_cycle_group steps one group on
// its own over a network sub-step, sub_cycle_links the groups of a thread.
#include <algorithm>
#include <cmath>

#include "channel/route_sweeps.h"
#include "channel/section_forms.h"

namespace {

// Most steps of one link in one network sub-step; the last takes the rest.
constexpr int most_link_steps = 4096;
// A link steps on its own only where the Courant rule's sub-step times its
// flat-surface rate is at least this many times route_flat_rate_share, so
// that the network's sub-step would have to be at least halved for it. A
// link that would shorten it less keeps the network's sub-step: its own
// steps would be hardly shorter, and on a rising flood the links around a
// link that steps on its own, which hold their state over the network's
// sub-step, lag behind.
constexpr double own_steps_factor = 2.0;

// A link that can take sub-steps of its own: a routed plain trapezoid that
// drains into a routed section link, or the outlet link with a face inside
// it, whose last node passes its water by the bed slope or the imposed stage.
bool can_sub_cycle(const channel_network &net, int i) {
  const int t = net.ltype[i];
  if (!has_routed_nodes(net, i) || !(t & link_trapezoid) ||
      (t & (link_two_stage | link_breakpoint)))
    return false;
  return i == net.links ? net.nx[i] >= 2 : joins_routed_link(net, i);
}

// Bed slope of the outlet's last face, with which its normal-depth flow
// leaves (as the node discharges take it).
double outlet_bed_slope(const channel_network &net) {
  const int o = net.links;
  const int n = net.nx[o];
  return (net.bel[n - 1][o] - net.bel[n][o]) / net.dx[o];
}

// Conductance of a face of length `length` with slope s and the conveyance
// of the flow's upstream side, the slope taken at no less than flat_head
// over the length, m2/s (as the scan's faces).
double face_conductance(double conv, double s, double length) {
  const double slope = std::max(std::fabs(s), flat_head / length);
  return conv / (2.0 * length * std::sqrt(slope));
}

// A face of the upstream link u into node 1 of a link that steps on its
// own, which that link owns: u is a routed section link that does not.
bool owned_inflow(const channel_network &net, const std::vector<int> &own, int u) {
  return u >= 1 && u <= net.links && own[u] < 0 && has_routed_nodes(net, u) &&
         (net.ltype[u] & link_section_bits);
}

// What the steps of one group of links read and keep besides the node
// tables: links that join one another step together, so that the faces
// between them take both sides as they move.
struct group_step {
  const channel_network &net;
  chan_route_state &w;
  const balance_inputs &in;  // lateral inputs, first-node inflow
  double **qriv;             // stream-aquifer exchange, null without it
  double **held;             // discharges of faces the group does not own
  int g;                     // the group
  double elapsed = 0.0;      // s
  int at(int k, int l) const { return flat_node(net, k, l); }
  bool member(int l) const { return l >= 1 && l <= net.links && w.sub_group[l] == g; }
  own_step_below &below(int l) const { return w.sub_below[l]; }
  // The group's links, in w.sub_links.
  const int *begin() const { return w.sub_links.data() + w.sub_first[g]; }
  const int *end() const { return w.sub_links.data() + w.sub_first[g + 1]; }
  // The outlet's last node holds an imposed stage.
  bool staged(int l) const { return l == net.links && in.head_bound != 0; }
};

double surface_at(const channel_network &net, int l, int k) {
  const double y = net.chan_depth[k][l];
  if (!(y > chan_wet_eps)) return 0.0;
  double width = net.area[k][l] / y;
  if (net.ltype[l] & link_trapezoid) {
    const int g = net.ldex[l];
    width = net.bottom[k][g] + 2.0 * net.sslope[k][g] * y;
  }
  return width > chan_wet_eps ? width * net.dx[l] : 0.0;
}

// The discharge of an upstream link u's last node into node 1 of link i as
// the network's sections give it.
double network_inflow(const channel_network &net, int u, int i) {
  const int nu = net.nx[u];
  const double s =
      (water_surface(net, nu, u) - water_surface(net, 1, i)) / ((net.dx[i] + net.dx[u]) * 0.5);
  return chan_slope_flow(s, net.conv[nu][u], net.conv[1][i]);
}

// What node 1 of link d gains besides the face from link i, as the
// network's sections give it: the faces from its other upstream links, its
// lateral, point and aquifer inflows, less its face below, m3/s.
double below_gain(const sweep_context &c, int i, int d) {
  const channel_network &net = *c.a.net;
  double gain = 0.0;
  for (int e = 1; e <= net.ndep[d]; e++) {
    const int u = net.uslinks[d][e];
    if (u == i || u < 1 || u > net.links) continue;
    gain += has_routed_nodes(net, u) && (net.ltype[u] & link_section_bits)
                ? network_inflow(net, u, d)
                : c.predicted.q[net.nx[u]][u];
  }
  const double x = net.dx[d];
  gain += net.qlat[1][d] * x + c.predicted.inflow[flat_node(net, 1, d)];
  if (c.a.qriv != nullptr) gain += c.a.qriv[1][d] * x;
  const double s = (water_surface(net, 1, d) - water_surface(net, 2, d)) / x;
  return gain - chan_slope_flow(s, net.conv[1][d], net.conv[2][d]);
}

// The discharges of the faces below the nodes of group link i from the
// present state into sub_q, their conductances at the nodes either side
// into sub_cond (the group's, zeroed before); gives the rate of the moving
// node below the group, 1/s, or 0.
double link_faces(const group_step &s, int i) {
  const channel_network &net = s.net;
  chan_route_state &w = s.w;
  const int n = net.nx[i];
  const int d = net.dslink[i];
  double below_rate = 0.0;
  for (int k = 1; k <= n; k++) {
    const int f = s.at(k, i);
    const double level = net.bel[k][i] + w.sub_depth[f];
    const double up = w.sub_conv[f];
    if (k < n) {
      const double s_k = (level - (net.bel[k + 1][i] + w.sub_depth[f + 1])) / net.dx[i];
      const double down = w.sub_conv[f + 1];
      w.sub_q[f] = chan_slope_flow(s_k, up, down);
      const double c = face_conductance(s_k >= 0.0 ? up : down, s_k, net.dx[i]);
      w.sub_cond[f] += c;
      w.sub_cond[f + 1] += c;
    } else if (s.staged(i)) {
      // The imposed stage passes on whatever reaches the node.
      double v = w.sub_q[f - 1] + net.qlat[k][i] * net.dx[i] + s.in.inflow[f];
      if (s.qriv != nullptr) v += s.qriv[k][i] * net.dx[i];
      w.sub_q[f] = v;
    } else if (i == net.links) {
      // Normal-depth flow out by the bed slope: no slope term between
      // nodes, so it adds nothing to the flat-surface rate.
      const double s0 = outlet_bed_slope(net);
      w.sub_q[f] = s0 >= 0.0 ? std::sqrt(s0) * up : 0.0;
    } else if (s.member(d)) {
      // Into the first node of a link of the group, both sides moving.
      const int b = s.at(1, d);
      const double length = (net.dx[d] + net.dx[i]) * 0.5;
      const double s_k = (level - (net.bel[1][d] + w.sub_depth[b])) / length;
      const double down = w.sub_conv[b];
      w.sub_q[f] = chan_slope_flow(s_k, up, down);
      const double c = face_conductance(s_k >= 0.0 ? up : down, s_k, length);
      w.sub_cond[f] += c;
      w.sub_cond[b] += c;
    } else {
      const own_step_below &b = s.below(i);
      const double length = (net.dx[d] + net.dx[i]) * 0.5;
      const double s_k = (level - b.level) / length;
      w.sub_q[f] = chan_slope_flow(s_k, up, b.conv);
      const double c = face_conductance(s_k >= 0.0 ? up : b.conv, s_k, length);
      w.sub_cond[f] += c;
      if (b.surface > 0.0) below_rate = c / b.surface;
    }
  }
  for (int e = 1; e <= net.ndep[i]; e++) {
    const int u = net.uslinks[i][e];
    if (!owned_inflow(net, w.sub_group, u)) continue;
    const int nu = net.nx[u];
    const double length = (net.dx[i] + net.dx[u]) * 0.5;
    const int f = s.at(1, i);
    const double s_u = (water_surface(net, nu, u) - (net.bel[1][i] + w.sub_depth[f])) / length;
    const double up = net.conv[nu][u], down = w.sub_conv[f];
    w.sub_q[s.at(nu, u)] = chan_slope_flow(s_u, up, down);
    w.sub_cond[f] += face_conductance(s_u >= 0.0 ? up : down, s_u, length);
  }
  return below_rate;
}

// The discharges of every face the group owns from its present state; gives
// the largest flat-surface rate of its nodes, 1/s. A link's first node
// takes the faces of the links of the group above it, so the rates follow
// once every face is in.
double group_faces(const group_step &s) {
  const channel_network &net = s.net;
  chan_route_state &w = s.w;
  for (const int i : s)
    for (int k = 1; k <= net.nx[i]; k++) w.sub_cond[s.at(k, i)] = 0.0;
  for (const int i : s) s.below(i).rate = link_faces(s, i);
  double fastest = 0.0;
  for (const int i : s) {
    const double below_rate = s.below(i).rate;
    const int n = net.nx[i];
    const int g = net.ldex[i];
    // A node under an imposed stage does not move.
    const int moving = s.staged(i) ? n - 1 : n;
    for (int k = 1; k <= moving; k++) {
      const int f = s.at(k, i);
      const double depth = w.sub_depth[f];
      const double width = net.bottom[k][g] + 2.0 * net.sslope[k][g] * depth;
      if (depth > chan_wet_eps && width > chan_wet_eps)
        fastest =
            std::max(fastest, w.sub_cond[f] / (width * net.dx[i]) + (k == n ? below_rate : 0.0));
    }
  }
  return fastest;
}

// Continuity of the nodes of group link i over a step of h seconds with the
// discharges in sub_q, and the volumes of the faces it owns into sub_sum.
void link_continuity(group_step &s, int i, double h) {
  using namespace section_forms;
  const channel_network &net = s.net;
  chan_route_state &w = s.w;
  const double x = net.dx[i];
  double from_above = net.ndep[i] == 0 ? s.in.first_q : 0.0;
  for (int e = 1; e <= net.ndep[i]; e++) {
    const int u = net.uslinks[i][e];
    if (u < 1 || u > net.links) continue;
    const int nu = net.nx[u];
    if (s.member(u)) {
      // Its own face below, which it books.
      from_above += w.sub_q[s.at(nu, u)];
    } else if (owned_inflow(net, w.sub_group, u)) {
      w.sub_sum[s.at(nu, u)] += h * w.sub_q[s.at(nu, u)];
      from_above += w.sub_q[s.at(nu, u)];
    } else {
      from_above += s.held[nu][u];
    }
  }
  const int g = net.ldex[i];
  const int moving = s.staged(i) ? net.nx[i] - 1 : net.nx[i];
  for (int k = 1; k <= net.nx[i]; k++) {
    const int f = s.at(k, i);
    w.sub_sum[f] += h * w.sub_q[f];
    if (k > moving) continue;
    double in = k > 1 ? w.sub_q[f - 1] : from_above;
    in += net.qlat[k][i] * x + s.in.inflow[f];
    if (s.qriv != nullptr) in += s.qriv[k][i] * x;
    const double a = std::max(w.sub_area[f] + h * (in - w.sub_q[f]) / x, 0.0);
    const double b = net.bottom[k][g], z = net.sslope[k][g];
    const double y = a > 0.0 ? trapezoid_depth(a, b, z) : 0.0;
    w.sub_area[f] = a;
    w.sub_depth[f] = y;
    w.sub_conv[f] =
        y > 0.0 ? manning_conveyance(net.inv_n[i], a, trapezoid_perimeter(y, b, z)) : 0.0;
  }
  const int d = net.dslink[i];
  if (i == net.links || s.member(d)) return;
  own_step_below &b = s.below(i);
  b.moved += h * w.sub_q[s.at(net.nx[i], i)];
  if (b.surface > 0.0) b.level = b.start + (b.moved + (s.elapsed + h) * b.gain) / b.surface;
}

// Marks candidates in sub_group while choose_sub_cycled_links decides.
constexpr int own_candidate = -2;

// Conductance of the face from the last node of link u into node 1 of the
// routed section link d at the network's sections, m2/s.
double junction_conductance(const channel_network &net, int u, int d) {
  const int nu = net.nx[u];
  const double length = (net.dx[d] + net.dx[u]) * 0.5;
  const double s = (water_surface(net, nu, u) - water_surface(net, 1, d)) / length;
  return face_conductance(s >= 0.0 ? net.conv[nu][u] : net.conv[1][d], s, length);
}

// The largest flat-surface rate (1/s) of the nodes of candidate link i at
// the network's sections, the faces into its first node from other
// candidates left out: where those step on their own they answer for the
// face, and a link that is stiff only through such a face need not.
double rate_apart(const channel_network &net, const std::vector<int> &mark, int i) {
  const int n = net.nx[i];
  double above = 0.0;
  for (int e = 1; e <= net.ndep[i]; e++) {
    const int u = net.uslinks[i][e];
    if (u >= 1 && u <= net.links && has_routed_nodes(net, u) &&
        (net.ltype[u] & link_section_bits) && mark[u] != own_candidate)
      above += junction_conductance(net, u, i);
  }
  double fastest = 0.0;
  for (int k = 1; k <= n; k++) {
    double below = 0.0;
    if (k < n) {
      const double s = (water_surface(net, k, i) - water_surface(net, k + 1, i)) / net.dx[i];
      below = face_conductance(s >= 0.0 ? net.conv[k][i] : net.conv[k + 1][i], s, net.dx[i]);
    } else if (i != net.links) {
      below = junction_conductance(net, i, net.dslink[i]);
    }
    const double surface = surface_at(net, i, k);
    if (surface > 0.0) fastest = std::max(fastest, (above + below) / surface);
    above = below;
  }
  return fastest;
}

}  // namespace

void choose_sub_cycled_links(model_state &state, double dt, double courant_limit) {
  const channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  const int links = net.links;
  w.sub_links.clear();
  w.sub_first.clear();
  w.sub_order.clear();
  std::fill(w.rate_keep.begin(), w.rate_keep.end(), 1.0);
  std::fill(w.sub_group.begin(), w.sub_group.end(), -1);
  if (static_cast<int>(w.rate_keep.size()) <= links) return;
  const channel_network *const nw = &net;
  double *const rate = w.sub_rate.data();
  double *const speed = w.sub_speed.data();
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(nw, rate, speed) \
    firstprivate(links) num_threads(chan_link_threads(net))
  // clang-format on
  for (int i = 1; i <= links; i++) link_start_rates(*nw, i, rate[i], speed[i]);
  double fastest = 0.0;
  for (int i = 1; i <= links; i++) fastest = std::max(fastest, speed[i]);
  // The network's sub-step as the Courant rule alone would make it.
  const double cmax = dt * fastest;
  const double h = cmax >= courant_limit ? dt / (static_cast<int>(cmax / courant_limit) + 1) : dt;
  const double least = route_flat_rate_share * own_steps_factor;
  for (int i = 1; i <= links; i++)
    if (can_sub_cycle(net, i) && h * rate[i] >= least) w.sub_group[i] = own_candidate;
  constexpr int chosen = -3;
  for (int i = 1; i <= links; i++)
    if (w.sub_group[i] == own_candidate && h * rate_apart(net, w.sub_group, i) >= least) {
      w.rate_keep[i] = 0.0;
      w.sub_order.push_back(i);
    }
  for (const long l : w.sub_order) w.sub_group[l] = chosen;
  w.sub_order.clear();
  // Links that join one another make one group, named by its lowest link;
  // the groups in the order of those, each link's in link order.
  const long span = static_cast<long>(links) + 1;
  for (int i = 1; i <= links; i++) {
    if (w.sub_group[i] != chosen) continue;
    int root = i;
    for (int hops = 0; hops < links; hops++) {
      const int d = net.dslink[root];
      if (d < 1 || d > links || w.sub_group[d] != chosen) break;
      root = d;
    }
    w.sub_order.push_back(root * span + i);
  }
  std::sort(w.sub_order.begin(), w.sub_order.end());
  long last_root = -1;
  for (const long v : w.sub_order) {
    const int i = static_cast<int>(v % span);
    if (v / span != last_root) {
      last_root = v / span;
      w.sub_first.push_back(static_cast<int>(w.sub_links.size()));
    }
    w.sub_group[i] = static_cast<int>(w.sub_first.size()) - 1;
    w.sub_links.push_back(i);
  }
  w.sub_first.push_back(static_cast<int>(w.sub_links.size()));
}

void sub_cycle_group(const sweep_context &c, int g, double h, double **q, double **last,
                     double **averaged) {
  const channel_network &net = *c.a.net;
  chan_route_state &w = *c.a.w;
  group_step s{net, w, c.predicted, c.a.qriv, q, g};
  for (const int i : s) {
    // The link's state from the network's sections.
    const int gi = net.ldex[i];
    for (int k = 1; k <= net.nx[i]; k++) {
      const int f = s.at(k, i);
      const double y = net.chan_depth[k][i];
      w.sub_depth[f] = y;
      w.sub_conv[f] = net.conv[k][i];
      w.sub_area[f] = (net.bottom[k][gi] + net.sslope[k][gi] * y) * y;
      w.sub_sum[f] = 0.0;
    }
    for (int e = 1; e <= net.ndep[i]; e++) {
      const int u = net.uslinks[i][e];
      if (owned_inflow(net, w.sub_group, u)) w.sub_sum[s.at(net.nx[u], u)] = 0.0;
    }
    own_step_below &b = s.below(i);
    b = own_step_below{};
    const int d = net.dslink[i];
    if (i == net.links || s.member(d)) continue;
    b.level = b.start = water_surface(net, 1, d);
    b.conv = net.conv[1][d];
    b.surface = net.nx[d] >= 2 ? surface_at(net, d, 1) : 0.0;
    if (b.surface > 0.0) b.gain = below_gain(c, i, d);
  }
  for (int m = 1;; m++) {
    const double rate = group_faces(s);
    double step = h - s.elapsed;
    const bool final = m == most_link_steps || !(step * rate > route_flat_rate_share);
    // One step does: the network's own discharges stand.
    if (final && m == 1) return;
    if (!final) step = route_flat_rate_share / rate;
    for (const int i : s) link_continuity(s, i, step);
    s.elapsed += step;
    if (final) break;
  }
  // The mean discharge of every owned face over the sub-step.
  const auto put = [&](int k, int l) {
    q[k][l] = w.sub_sum[s.at(k, l)] / h;
    if (averaged != nullptr) averaged[k][l] = (last[k][l] + q[k][l]) * 0.5;
  };
  for (const int i : s) {
    for (int k = 1; k <= net.nx[i]; k++) put(k, i);
    for (int e = 1; e <= net.ndep[i]; e++) {
      const int u = net.uslinks[i][e];
      if (owned_inflow(net, w.sub_group, u)) put(net.nx[u], u);
    }
  }
}

void sub_cycle_links(const sweep_context &c, bool corrector, int thread, int threads) {
  const chan_route_state &w = *c.a.w;
  const int groups = static_cast<int>(w.sub_first.size()) - 1;
  for (int g = thread; g < groups; g += threads) {
    if (corrector)
      sub_cycle_group(c, g, c.corrected.h, w.qp_iter, w.qp_last, c.a.net->qp);
    else
      sub_cycle_group(c, g, c.predicted.h, c.predicted.q, nullptr, nullptr);
  }
}
