// Links that take sub-steps of their own inside the network's: on a nearly
// flat surface (a pool behind a confluence, a small tributary meeting a
// large link) the slope law is stiff, and such a pool would hold every
// sub-step of the network to its own. choose_sub_cycled_links picks them at
// the start of a channel step; sub_cycle_links steps each on its own over a
// network sub-step, the faces and the continuity of a link's nodes several
// nodes at once where the processor has wide instructions (wide_instructions).
#include <algorithm>
#include <cmath>

#include "channel/route_sweeps.h"
#include "channel/section_forms.h"

namespace {

// Most steps of one link in one network sub-step; the last takes the rest.
constexpr int most_link_steps = 4096;
// Most threads that share out the links by their costs; more take every
// so-many-th link.
constexpr int most_shared_threads = 256;
// A link steps on its own only where the Courant rule's sub-step times its
// flat-surface rate is at least this many times route_flat_rate_share, so
// that the network's sub-step would have to be cut to four sevenths or
// less for it. A link that would shorten it less keeps the network's
// sub-step: its own steps would be hardly shorter, and on a rising flood
// the links around a link that steps on its own, which hold their state
// over the network's sub-step, lag behind (at two thirds the terrain's
// outlet hydrograph moved by over 0.1 % on its recession).
constexpr double own_steps_factor = 1.75;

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

// The nodes of one link in the flat node tables, node k at [k]: what its
// own steps move and what stands over a network sub-step (bed, section,
// lateral and aquifer inflow).
struct link_rows {
  double *area, *depth, *conv, *cond, *q, *sum, *face;
  const double *bel, *bottom, *slope, *side, *lat, *seep;
};

// The faces inside the link, nodes 1 to n - 1, as face_conductance and
// chan_slope_flow take them, in the lanes of a wide loop: their discharges
// into q, their conductances into face. The root of the slope serves both
// where it is above the least one, as the same number. dx is the node
// length, floor_root the root of flat_head / dx.
[[gnu::always_inline]] inline void inner_faces_body(const link_rows &r, int n, double dx,
                                                    double floor_root) {
  const double least = flat_head / dx;
  const double *const bel = r.bel;
  const double *const depth = r.depth;
  const double *const conv = r.conv;
  double *const q = r.q;
  double *const face = r.face;
  // Each lane reads its node and the next one and writes only its own face.
#pragma omp simd
  for (int k = 1; k < n; k++) {
    const double s = (bel[k] + depth[k] - (bel[k + 1] + depth[k + 1])) / dx;
    const bool down = s >= 0.0;
    const double magnitude = std::fabs(s);
    const double root = std::sqrt(magnitude);
    const double up = conv[k], below = conv[k + 1];
    q[k] = down ? root * up : -root * below;
    const double slope_root = magnitude < least ? floor_root : root;
    face[k] = (down ? up : below) / (2.0 * dx * slope_root);
  }
}

// The continuity of nodes 1 to `moving` over a step of h seconds with the
// discharges in q (from_above into node 1), each node's area, depth and
// conveyance after it, in the lanes of a wide loop; gives the number of
// wet nodes whose conveyance takes pow (a ratio A / P below
// cube_root_floor), which the caller converts one by one.
template <bool seeps>
[[gnu::always_inline]] inline long continuity_body(const link_rows &r, int moving, double h,
                                                   double x, double inv_n, double from_above) {
  const double *const q = r.q;
  const double *const lat = r.lat;
  const double *const seep = r.seep;
  const double *const bottom = r.bottom;
  const double *const slope = r.slope;
  const double *const side = r.side;
  double *const area = r.area;
  double *const depth_of = r.depth;
  double *const conv = r.conv;
  long odd = 0;
  // Each lane reads the discharges and writes only its own node.
#pragma omp simd reduction(+ : odd)
  for (int k = 1; k <= moving; k++) {
    double in = k > 1 ? q[k - 1] : from_above;
    in += lat[k];
    if constexpr (seeps) in += seep[k];
    const double v = area[k] + h * (in - q[k]) / x;
    const double a = v < 0.0 ? 0.0 : v;
    const double b = bottom[k], z = slope[k];
    const double root = std::sqrt(b * b + 4.0 * z * a);
    const double denominator = b + root;
    const double depth = denominator > 0.0 ? 2.0 * a / denominator : 0.0;
    const double y = a > 0.0 ? depth : 0.0;
    const double p = b + 2.0 * y * side[k];
    const double ratio = a / p;
    const double k_conv = inv_n * a * (ratio * inverse_cube_root(ratio));
    const bool wet = (y > 0.0) & (p > 0.0);
    area[k] = a;
    depth_of[k] = y;
    conv[k] = wet ? k_conv : 0.0;
    odd += (wet & !(ratio >= cube_root_floor)) ? 1 : 0;
  }
  return odd;
}

void inner_faces_base(const link_rows &r, int n, double dx, double floor_root) {
  inner_faces_body(r, n, dx, floor_root);
}
long continuity_base(const link_rows &r, int moving, double h, double x, double inv_n,
                     double from_above, bool seeps) {
  return seeps ? continuity_body<true>(r, moving, h, x, inv_n, from_above)
               : continuity_body<false>(r, moving, h, x, inv_n, from_above);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void inner_faces_avx2(const link_rows &r, int n, double dx,
                                              double floor_root) {
  inner_faces_body(r, n, dx, floor_root);
}
[[gnu::target("avx2")]] long continuity_avx2(const link_rows &r, int moving, double h, double x,
                                             double inv_n, double from_above, bool seeps) {
  return seeps ? continuity_body<true>(r, moving, h, x, inv_n, from_above)
               : continuity_body<false>(r, moving, h, x, inv_n, from_above);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] void inner_faces_avx512(const link_rows &r, int n,
                                                                     double dx, double floor_root) {
  inner_faces_body(r, n, dx, floor_root);
}
[[gnu::target("avx512f,avx512dq,avx512vl")]] long continuity_avx512(const link_rows &r, int moving,
                                                                    double h, double x,
                                                                    double inv_n, double from_above,
                                                                    bool seeps) {
  return seeps ? continuity_body<true>(r, moving, h, x, inv_n, from_above)
               : continuity_body<false>(r, moving, h, x, inv_n, from_above);
}
#endif

using inner_faces_fn = void (*)(const link_rows &, int, double, double);
using continuity_fn = long (*)(const link_rows &, int, double, double, double, double, bool);

inner_faces_fn inner_faces_kernel() {
  return widest_form(inner_faces_base, TOLVA_AVX2_FORM(inner_faces_avx2),
                     TOLVA_AVX512_FORM(inner_faces_avx512));
}
continuity_fn continuity_kernel() {
  return widest_form(continuity_base, TOLVA_AVX2_FORM(continuity_avx2),
                     TOLVA_AVX512_FORM(continuity_avx512));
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
  // The link's nodes in the flat node tables, node k at [k].
  link_rows rows{};
  inner_faces_fn inner = inner_faces_kernel();
  continuity_fn balance = continuity_kernel();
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
  const link_rows &r = s.rows;
  const int i = s.i;
  const int n = net.nx[i];
  const int d = net.dslink[i];
  const double dx = net.dx[i];
  s.inner(r, n, dx, w.link_roots[i]);
  // Each node's conductance: the face above, then the face below.
  if (n >= 2) r.cond[1] = r.face[1];
  for (int k = 2; k < n; k++) r.cond[k] = r.face[k - 1] + r.face[k];
  double below_rate = 0.0;
  {
    const double up = r.conv[n];
    const double length = (net.dx[d] + dx) * 0.5;
    const double s_k = (r.bel[n] + r.depth[n] - s.below_level) / length;
    r.q[n] = chan_slope_flow(s_k, up, s.below_conv);
    const double c = face_conductance(s_k >= 0.0 ? up : s.below_conv, s_k, length);
    r.cond[n] = (n >= 2 ? r.face[n - 1] : 0.0) + c;
    if (s.surface > 0.0) below_rate = c / s.surface;
  }
  for (int e = 1; e <= net.ndep[i]; e++) {
    const int u = net.uslinks[i][e];
    if (!owned_inflow(net, w.sub_group, u)) continue;
    const int nu = net.nx[u];
    const double length = (dx + net.dx[u]) * 0.5;
    const double s_u = (water_surface(net, nu, u) - (r.bel[1] + r.depth[1])) / length;
    const double up = net.conv[nu][u], down = r.conv[1];
    w.sub_q[s.at(nu, u)] = chan_slope_flow(s_u, up, down);
    r.cond[1] += face_conductance(s_u >= 0.0 ? up : down, s_u, length);
  }
  double fastest = 0.0;
  const double *const depths = r.depth;
  const double *const bottoms = r.bottom;
  const double *const slopes = r.slope;
  const double *const conds = r.cond;
  for (int k = 1; k < n; k++) {
    const double depth = depths[k];
    const double width = bottoms[k] + 2.0 * slopes[k] * depth;
    const bool wet = (depth > chan_wet_eps) & (width > chan_wet_eps);
    const double rate = conds[k] / (width * dx);
    fastest = std::max(fastest, wet ? rate : 0.0);
  }
  const double depth = r.depth[n];
  const double width = r.bottom[n] + 2.0 * r.slope[n] * depth;
  if (depth > chan_wet_eps && width > chan_wet_eps)
    fastest = std::max(fastest, r.cond[n] / (width * dx) + below_rate);
  return fastest;
}

// Continuity of the link's nodes over a step of h seconds with the
// discharges in sub_q, and the volumes of the owned faces into sub_sum.
void link_continuity(link_step &s, double h) {
  using namespace section_forms;
  const channel_network &net = s.net;
  chan_route_state &w = s.w;
  const link_rows &r = s.rows;
  const int i = s.i;
  const int n = net.nx[i];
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
  for (int k = 1; k <= n; k++) r.sum[k] += h * r.q[k];
  const double inv_n = net.inv_n[i];
  if (s.balance(r, n, h, x, inv_n, from_above, r.seep != nullptr) > 0) {
    // The few nodes whose ratio A / P the lanes' cube root does not serve.
    for (int k = 1; k <= n; k++) {
      const double a = r.area[k], y = r.depth[k];
      if (y > 0.0)
        r.conv[k] = manning_conveyance(inv_n, a, trapezoid_perimeter(y, r.bottom[k], r.slope[k]));
    }
  }
  s.below_moved += h * r.q[n];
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
  w.sub_order.clear();
  for (int i = 1; i <= links; i++)
    if (can_sub_cycle(net, i) && h * rate[i] >= route_flat_rate_share * own_steps_factor) {
      const int g = static_cast<int>(w.sub_links.size());
      w.rate_keep[i] = 0.0;
      w.sub_group[i] = g;
      w.sub_links.push_back(i);
      // Its node steps in a network sub-step, as the rate at the start gives them.
      w.sub_cost[g] = net.nx[i] * std::ceil(h * rate[i] / route_flat_rate_share);
      w.sub_order.push_back(g);
    }
  // The costliest first, for the threads to share them out.
  const double *const cost = w.sub_cost.data();
  std::sort(w.sub_order.begin(), w.sub_order.end(),
            [cost](int a, int b) { return cost[a] > cost[b] || (cost[a] == cost[b] && a < b); });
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
  const long base = s.at(0, i);
  s.rows = link_rows{w.sub_area.data() + base,
                     w.sub_depth.data() + base,
                     w.sub_conv.data() + base,
                     w.sub_cond.data() + base,
                     w.sub_q.data() + base,
                     w.sub_sum.data() + base,
                     w.sub_face.data() + base,
                     w.sub_bel.data() + base,
                     w.sub_bottom.data() + base,
                     w.sub_slope.data() + base,
                     w.sub_side.data() + base,
                     w.sub_lat.data() + base,
                     c.a.qriv != nullptr ? w.sub_seep.data() + base : nullptr};
  // The link's state from the network's sections, and what stands over
  // the sub-step: its bed, its sections and its inflows besides the faces.
  const int gi = net.ldex[i];
  const double x = net.dx[i];
  for (int k = 1; k <= net.nx[i]; k++) {
    const int f = s.at(k, i);
    const double y = net.chan_depth[k][i];
    const double b = net.bottom[k][gi], z = net.sslope[k][gi];
    w.sub_depth[f] = y;
    w.sub_conv[f] = net.conv[k][i];
    w.sub_area[f] = (b + z * y) * y;
    w.sub_sum[f] = 0.0;
    w.sub_bel[f] = net.bel[k][i];
    w.sub_bottom[f] = b;
    w.sub_slope[f] = z;
    w.sub_side[f] = std::sqrt(1.0 + z * z);
    w.sub_lat[f] = net.qlat[k][i] * x + s.in.inflow[f];
    if (c.a.qriv != nullptr) w.sub_seep[f] = c.a.qriv[k][i] * x;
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
  const auto step = [&c, &w, corrector](int g) {
    if (corrector)
      sub_cycle_link(c, g, c.corrected.h, w.qp_iter, w.qp_last, c.a.net->qp);
    else
      sub_cycle_link(c, g, c.predicted.h, c.predicted.q, nullptr, nullptr);
  };
  if (threads > most_shared_threads) {
    const int links = static_cast<int>(w.sub_links.size());
    for (int g = thread; g < links; g += threads) step(g);
    return;
  }
  // Every thread makes the same split: each link, the costliest first, to
  // the thread with the least so far (the lowest of equals).
  double load[most_shared_threads];
  std::fill(load, load + threads, 0.0);
  for (const int g : w.sub_order) {
    const int least = static_cast<int>(std::min_element(load, load + threads) - load);
    load[least] += w.sub_cost[g];
    if (least == thread) step(g);
  }
}
