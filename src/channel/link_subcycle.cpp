// Links that take sub-steps of their own inside the network's: on a nearly
// flat surface (a pool behind a confluence, a small tributary meeting a
// large link) the slope law is stiff, and such a pool would hold every
// sub-step of the network to its own. choose_sub_cycled_links picks them at
// the start of a channel step; sub_cycle_links steps each on its own over a
// network sub-step.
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
// drains into a routed section link.
bool can_sub_cycle(const channel_network &net, int i) {
  const int t = net.ltype[i];
  return i != net.links && has_routed_nodes(net, i) && (t & link_trapezoid) &&
         !(t & (link_two_stage | link_breakpoint)) && joins_routed_link(net, i);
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

// What the steps of one link read and keep besides the node tables.
struct link_step {
  const channel_network &net;
  chan_route_state &w;
  const balance_inputs &in;  // lateral inputs, first-node inflow
  double **qriv;             // stream-aquifer exchange, null without it
  double **held;             // discharges of faces the link does not own
  int i;                     // the link
  // The first node of the link below, which answers the face's water alone
  // over its surface `surface` (m2); its other faces hold theirs.
  // It takes the rest of its water (gain, m3/s) as the network's sections
  // give it at the start.
  double below_level = 0.0, below_start = 0.0, below_conv = 0.0, surface = 0.0;
  double below_gain = 0.0;
  double below_moved = 0.0;  // m3 through the face below the last node
  double elapsed = 0.0;      // s
  int at(int k, int l) const { return flat_node(net, k, l); }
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

// The discharges of every face the link owns from its present state into
// sub_q, the conductances at its nodes into sub_cond; gives the largest
// flat-surface rate of its nodes, 1/s.
double link_faces(link_step &s) {
  const channel_network &net = s.net;
  chan_route_state &w = s.w;
  const int i = s.i;
  const int n = net.nx[i];
  const int d = net.dslink[i];
  for (int k = 1; k <= n; k++) w.sub_cond[s.at(k, i)] = 0.0;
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
    } else {
      const double length = (net.dx[d] + net.dx[i]) * 0.5;
      const double s_k = (level - s.below_level) / length;
      w.sub_q[f] = chan_slope_flow(s_k, up, s.below_conv);
      const double c = face_conductance(s_k >= 0.0 ? up : s.below_conv, s_k, length);
      w.sub_cond[f] += c;
      if (s.surface > 0.0) below_rate = c / s.surface;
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
  double fastest = 0.0;
  const int g = net.ldex[i];
  for (int k = 1; k <= n; k++) {
    const int f = s.at(k, i);
    const double depth = w.sub_depth[f];
    const double width = net.bottom[k][g] + 2.0 * net.sslope[k][g] * depth;
    if (depth > chan_wet_eps && width > chan_wet_eps)
      fastest =
          std::max(fastest, w.sub_cond[f] / (width * net.dx[i]) + (k == n ? below_rate : 0.0));
  }
  return fastest;
}

// Continuity of the link's nodes over a step of h seconds with the
// discharges in sub_q, and the volumes of the owned faces into sub_sum.
void link_continuity(link_step &s, double h) {
  using namespace section_forms;
  const channel_network &net = s.net;
  chan_route_state &w = s.w;
  const int i = s.i;
  const double x = net.dx[i];
  double from_above = net.ndep[i] == 0 ? s.in.first_q : 0.0;
  for (int e = 1; e <= net.ndep[i]; e++) {
    const int u = net.uslinks[i][e];
    const int nu = net.nx[u];
    if (owned_inflow(net, w.sub_group, u)) {
      w.sub_sum[s.at(nu, u)] += h * w.sub_q[s.at(nu, u)];
      from_above += w.sub_q[s.at(nu, u)];
    } else if (u >= 1 && u <= net.links && w.sub_group[u] >= 0) {
      // A link that steps on its own owns the face: what it gives is not known yet.
      from_above += network_inflow(net, u, i);
    } else if (u >= 1 && u <= net.links) {
      from_above += s.held[nu][u];
    }
  }
  const int g = net.ldex[i];
  for (int k = 1; k <= net.nx[i]; k++) {
    const int f = s.at(k, i);
    double in = k > 1 ? w.sub_q[f - 1] : from_above;
    in += net.qlat[k][i] * x + s.in.inflow[f];
    if (s.qriv != nullptr) in += s.qriv[k][i] * x;
    w.sub_sum[f] += h * w.sub_q[f];
    const double a = std::max(w.sub_area[f] + h * (in - w.sub_q[f]) / x, 0.0);
    const double b = net.bottom[k][g], z = net.sslope[k][g];
    const double y = a > 0.0 ? trapezoid_depth(a, b, z) : 0.0;
    w.sub_area[f] = a;
    w.sub_depth[f] = y;
    w.sub_conv[f] =
        y > 0.0 ? manning_conveyance(net.inv_n[i], a, trapezoid_perimeter(y, b, z)) : 0.0;
  }
  s.below_moved += h * w.sub_q[s.at(net.nx[i], i)];
  s.elapsed += h;
  if (s.surface > 0.0)
    s.below_level = s.below_start + (s.below_moved + s.elapsed * s.below_gain) / s.surface;
}

}  // namespace

void choose_sub_cycled_links(model_state &state, double dt, double courant_limit) {
  const channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  const int links = net.links;
  w.sub_links.clear();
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
  for (int i = 1; i <= links; i++)
    if (can_sub_cycle(net, i) && h * rate[i] >= route_flat_rate_share * own_steps_factor) {
      w.rate_keep[i] = 0.0;
      w.sub_group[i] = static_cast<int>(w.sub_links.size());
      w.sub_links.push_back(i);
    }
}

void sub_cycle_link(const sweep_context &c, int g, double h, double **q, double **last,
                    double **averaged) {
  const channel_network &net = *c.a.net;
  chan_route_state &w = *c.a.w;
  const int i = w.sub_links[g];
  const int d = net.dslink[i];
  link_step s{net, w, c.predicted, c.a.qriv, q, i};
  s.below_level = s.below_start = water_surface(net, 1, d);
  s.below_conv = net.conv[1][d];
  s.surface = net.nx[d] >= 2 ? surface_at(net, d, 1) : 0.0;
  if (s.surface > 0.0) s.below_gain = below_gain(c, i, d);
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
  double t = 0.0;
  for (int m = 1;; m++) {
    const double rate = link_faces(s);
    double step = h - t;
    const bool final = m == most_link_steps || !(step * rate > route_flat_rate_share);
    // One step does: the network's own discharges stand.
    if (final && m == 1) return;
    if (!final) step = route_flat_rate_share / rate;
    link_continuity(s, step);
    t += step;
    if (final) break;
  }
  // The mean discharge of every owned face over the sub-step.
  const auto put = [&](int k, int l) {
    q[k][l] = w.sub_sum[s.at(k, l)] / h;
    if (averaged != nullptr) averaged[k][l] = (last[k][l] + q[k][l]) * 0.5;
  };
  for (int k = 1; k <= net.nx[i]; k++) put(k, i);
  for (int e = 1; e <= net.ndep[i]; e++) {
    const int u = net.uslinks[i][e];
    if (owned_inflow(net, w.sub_group, u)) put(net.nx[u], u);
  }
}

void sub_cycle_links(const sweep_context &c, bool corrector, int thread, int threads) {
  const chan_route_state &w = *c.a.w;
  const int links = static_cast<int>(w.sub_links.size());
  for (int g = thread; g < links; g += threads) {
    if (corrector)
      sub_cycle_link(c, g, c.corrected.h, w.qp_iter, w.qp_last, c.a.net->qp);
    else
      sub_cycle_link(c, g, c.predicted.h, c.predicted.q, nullptr, nullptr);
  }
}
