// Routing of one dissolved constituent through the channel network and its
// lakes: chan_wq_route moves the mass with the water volumes the channel
// routing passed through every node since the last transport, in sub-steps
// that keep the largest Courant number at 0.5 (never below 0.1 s), each a
// predictor and an iterated, averaged corrector (chan_wq_boundary_fluxes,
// chan_wq_node_fluxes), with the lakes updated after each sub-step
// (chan_wq_lake_transfer). A point withdrawal takes, each sub-step, its
// share of the node's mixed water and the mass in it.
//
// Every node address holds the advective mass (g per sub-step) and the
// dispersive rate (g/s) across the face below the node; the last node of a
// link holds the face into the downstream link's first node or lake. A
// structure passes the mass from the link above it straight to the link
// below, so what leaves the one enters the other.
#include "transport/chan_wq.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double dry_volume = 1e-6;        // m3: a node holding less is dry
constexpr double dry_courant = 5.0;        // Courant number given a node that starts dry
constexpr double max_courant = 0.5;        // largest Courant number of a sub-step
constexpr double min_substep = 0.1;        // s
constexpr double converged = 1e-6;         // g/m3: largest change of a converged pass
constexpr int max_passes = 101;            // corrector passes of one sub-step
constexpr double negative_floor = -1e-16;  // g: masses below it are floored at 0
constexpr double remainder_dust = 1e-9;    // s: a remainder this short joins the sub-step

bool held_by_lake(int ltype) {
  return (ltype & link_lake) || ((ltype & link_section_bits) && (ltype & link_overtaken));
}

int lake_of_link(const channel_network &net, int l) {
  if (net.lake2link == nullptr || l < 1) return 0;
  const int k = net.lake2link[l];
  return k >= 1 && k <= net.num_lakes ? k : 0;
}

int last_address(const channel_network &net, int l) {
  return node_address(net, l, std::max(net.nx[l], 1));
}

// Concentration on the side of link l's last node: a lake's where a lake holds l.
double upstream_conc(const wq_context &x, int l, const double *cc) {
  const channel_network &net = *x.net;
  if (held_by_lake(net.ltype[l])) {
    const int k = lake_of_link(net, l);
    return k > 0 ? x.t->lake_conc[k] : 0.0;
  }
  return cc[last_address(net, l)];
}

// Concentration on the side of link d's first node.
double downstream_conc(const wq_context &x, int d, const double *cc) {
  const channel_network &net = *x.net;
  if (held_by_lake(net.ltype[d])) {
    const int k = lake_of_link(net, d);
    return k > 0 ? x.t->lake_conc[k] : 0.0;
  }
  return cc[node_address(net, d, 1)];
}

double dispersion(const wq_context &x, int a, int b, double ca, double cb, double dx) {
  const double ka = x.area_old[a], kb = x.area_old[b];
  if (!(ka > 0.0 && kb > 0.0) || !(dx > 0.0)) return 0.0;
  const double *k = x.t->disp_coef;
  return std::min(ka * k[a], kb * k[b]) * (ca - cb) / dx;
}

// Faces of a structure link: the water through its first node carries the
// concentration of the side it comes from, out of the link above into the
// link below (or back).
void structure_faces(const wq_context &x, int s_link, const double *cc, double s) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  const int u = net.ndep[s_link] >= 1 ? net.uslinks[s_link][1] : 0;
  const int d = net.dslink[s_link];
  const double w = x.passed[node_address(net, s_link, 1)];
  double m = 0.0;
  if (w >= con_eps && u >= 1)
    m = w * upstream_conc(x, u, cc) * s / x.dt;
  else if (w <= -con_eps && d >= 1)
    m = w * downstream_conc(x, d, cc) * s / x.dt;
  t.adv[last_address(net, s_link)] = m;
  if (u >= 1 && !(net.ltype[u] & link_structure)) t.adv[last_address(net, u)] = m;
}

}  // namespace

void chan_wq_boundary_fluxes(const wq_context &x, const double *cc, double s) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  for (int l = net.links; l >= 1; --l) {
    const int type = net.ltype[l];
    if (type & link_structure) continue;
    const double dx = net.dx[l];
    if (is_routed_link(type))
      for (int k = net.nx[l]; k >= 2; --k) {
        const int a = node_address(net, l, k - 1), b = node_address(net, l, k);
        const double w = x.passed[a];
        t.adv[a] = w * (w >= 0.0 ? cc[a] : cc[b]) * s / x.dt;
        t.disp[a] = dispersion(x, a, b, cc[a], cc[b], dx);
      }
    const int last = last_address(net, l);
    const int d = net.dslink[l];
    t.disp[last] = 0.0;
    if (d >= 1 && (net.ltype[d] & link_structure)) continue;  // the structure sets it
    t.adv[last] = 0.0;
    if (d < 1 || (held_by_lake(type) && held_by_lake(net.ltype[d]))) continue;
    const double w = x.passed[last];
    const double cu = upstream_conc(x, l, cc), cd = downstream_conc(x, d, cc);
    t.adv[last] = w * (w >= 0.0 ? cu : cd) * s / x.dt;
    if (is_routed_link(type) && is_routed_link(net.ltype[d]))
      t.disp[last] = dispersion(x, last, node_address(net, d, 1), cu, cd, dx);
  }
  for (int l = net.links; l >= 1; --l)
    if (net.ltype[l] & link_structure) structure_faces(x, l, cc, s);
}

void chan_wq_node_fluxes(const wq_context &x, double s) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    const double dx = net.dx[l];
    for (int k = 1; k <= net.nx[l]; ++k) {
      const int a = node_address(net, l, k);
      double change = (-t.disp[a] + t.rate[a]) * s - t.adv[a];
      if (k > 1) {
        const int up = node_address(net, l, k - 1);
        change += t.disp[up] * s + t.adv[up];
      } else {
        for (int j = 1; j <= net.ndep[l]; ++j) {
          const int u = last_address(net, net.uslinks[l][j]);
          change += t.disp[u] * s + t.adv[u];
        }
      }
      double m = t.mass_start[a] + change;
      const double v = t.area_adt[a] * dx;
      // A withdrawal takes its share of the node's mixed water, and its mass.
      const double w = x.drawn != nullptr ? x.drawn[a] * s / x.dt : 0.0;
      t.taken[a] = w > 0.0 && m > 0.0 ? m * w / (v + w) : 0.0;
      m -= t.taken[a];
      t.mass[a] = m;
      t.conc[a] = v < con_eps || m < negative_floor ? 0.0 : std::max(m, 0.0) / v;
    }
  }
}

void chan_wq_lake_transfer(const wq_context &x, double s) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  for (int l = 1; l <= net.links; ++l) {
    if (!held_by_lake(net.ltype[l])) continue;
    const int k = lake_of_link(net, l);
    if (k < 1) continue;
    double in = 0.0;
    for (int j = 1; j <= net.ndep[l]; ++j) in += t.adv[last_address(net, net.uslinks[l][j])];
    const double out = net.dslink[l] >= 1 ? t.adv[last_address(net, l)] : 0.0;
    t.lake_in[k] += in;
    t.lake_out[k] += out;
    t.lake_mass[k] += in - out;
  }
  for (int k = 1; k <= x.lakes; ++k) {
    t.lake_mass[k] += t.lake_rate[k] * s;
    const double v = t.lake_vol[k];
    t.lake_conc[k] = v > con_eps && t.lake_mass[k] > 0.0 ? t.lake_mass[k] / v : 0.0;
  }
}

namespace {

// Largest Courant number of a sub-step of s seconds.
double courant(const wq_context &x, double s) {
  const channel_network &net = *x.net;
  double e = 0.0;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; ++k) {
      const int a = node_address(net, l, k);
      const double v0 = x.t->area_adt[a] * net.dx[l];
      double c = 0.0;
      if (v0 > dry_volume)
        c = std::fabs(x.passed[a]) * s / x.dt / v0;
      else if (x.area[a] * net.dx[l] > dry_volume)
        c = dry_courant;
      e = std::max(e, c);
    }
  }
  return e;
}

template <typename F>
void for_routed_nodes(const channel_network &net, F f) {
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; ++k) f(node_address(net, l, k));
  }
}

// One sub-step of s seconds; gives the corrector passes it needed.
int substep(const wq_context &x, double s) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  for_routed_nodes(net, [&](int a) {
    t.conc_start[a] = t.conc[a];
    t.mass_start[a] = t.mass[a];
  });
  chan_wq_boundary_fluxes(x, t.conc_start, s);
  chan_wq_node_fluxes(x, s);
  int passes = 0;
  double change = 0.0;
  do {
    for (int a = 0; a < x.nodes; ++a) {
      t.adv_prev[a] = t.adv[a];
      t.disp_prev[a] = t.disp[a];
    }
    for_routed_nodes(net, [&](int a) { t.conc_prev[a] = t.conc[a]; });
    chan_wq_boundary_fluxes(x, t.conc_prev, s);
    for (int a = 0; a < x.nodes; ++a) {
      t.adv[a] = 0.5 * (t.adv[a] + t.adv_prev[a]);
      t.disp[a] = 0.5 * (t.disp[a] + t.disp_prev[a]);
    }
    chan_wq_node_fluxes(x, s);
    change = 0.0;
    for_routed_nodes(
        net, [&](int a) { change = std::max(change, std::fabs(t.conc[a] - t.conc_prev[a])); });
    ++passes;
  } while (change > converged && passes < max_passes);
  return passes;
}

// Masses of the finished sub-step: a node without water loses its mass, a
// negative one is floored at 0; both are kept for the accounts.
void settle_nodes(const wq_context &x, wq_result &r) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; ++k) {
      const int a = node_address(net, l, k);
      double &m = t.mass[a];
      r.drawn_mass += t.taken[a];
      if (t.area_adt[a] * net.dx[l] < con_eps) {
        r.dry_loss += m;
        m = 0.0;
        t.conc[a] = 0.0;
      } else if (m < negative_floor) {
        r.dry_loss += m;
        m = 0.0;
        t.conc[a] = 0.0;
      }
      t.flux_sum[a] += t.adv[a];
    }
  }
}

}  // namespace

wq_result chan_wq_route(const wq_context &x) {
  const channel_network &net = *x.net;
  wq_tables &t = *x.t;
  wq_result r;
  for (int a = 0; a < x.nodes; ++a) {
    t.adv[a] = t.disp[a] = t.flux_sum[a] = 0.0;
    t.area_adt[a] = x.area_old[a];
  }
  for (int k = 1; k <= x.lakes; ++k) {
    t.lake_vol[k] = x.lake_vol_last[k];
    t.lake_in[k] = t.lake_out[k] = 0.0;
  }
  double s = x.dt, remaining = x.dt;
  r.min_substep = x.dt;
  while (remaining > con_eps) {
    const double e = courant(x, s);
    if (e > max_courant && s > min_substep) s = std::max(s * max_courant / e, min_substep);
    remaining -= s;
    // The last sub-step ends at the interval's end, rounding dust included.
    if (remaining < remainder_dust) {
      s += remaining;
      remaining = 0.0;
    }
    r.max_courant = std::max(r.max_courant, courant(x, s));
    r.min_substep = std::min(r.min_substep, s);
    for_routed_nodes(net, [&](int a) { t.area_adt[a] += (x.area[a] - x.area_old[a]) * s / x.dt; });
    for (int k = 1; k <= x.lakes; ++k)
      t.lake_vol[k] += (x.lake_vol_now[k] - x.lake_vol_last[k]) * s / x.dt;
    const int passes = substep(x, s);
    settle_nodes(x, r);
    if (x.lakes > 0) chan_wq_lake_transfer(x, s);
    ++r.substeps;
    if (remaining > 0.0 && passes >= max_passes && s > min_substep)
      s = std::max(0.5 * s, min_substep);
  }
  return r;
}
