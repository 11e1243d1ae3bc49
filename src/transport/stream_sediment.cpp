// Fine sediment in the channels: advect_stream_sediment adds what the cells
// gave each node, carries the suspended load from node to node with the
// water by an upwind predictor and corrector, passes it through structures,
// into and out of the lakes on links and out through the outlet, and turns
// the node volumes into concentrations; the lakes then settle and balance
// their load (lake_sediment.cpp).
#include "transport/stream_sediment.h"

#include <algorithm>
#include <cmath>

namespace {

// Flux that water volume w carries from a node of concentration conc
// holding vol, never more than the node holds.
double capped(double conc, double w, double vol) {
  const double f = conc * w;
  const double held = std::max(vol, 0.0);
  if (f > held) return held;
  if (f < -held) return -held;
  return f;
}

int last_node(const channel_network &net, int link) {
  return net.nx[link];
}

struct pass_arrays {
  double **conc;  // [address][position]
  double ***vol;  // [node][link][position]
  double **flux;  // [address][position], written
};

// Fine sediment a lake gives water volume w (m3) leaving it, within what
// the lake still holds in this pass.
double from_lake(chan_sed_arrays &a, int lake, int j, double w) {
  const double wanted = std::fabs(a.SS_conc_vol_lake[lake][j]) * w;
  const double left = std::max(a.SS_vol_lake[lake][j] - a.lake_drawn[lake][j], 0.0);
  const double f = std::min(wanted, left);
  a.lake_drawn[lake][j] += f;
  return f;
}

// Upstream links of lake link L deliver into the lake, or take back from it.
void lake_link_faces(model_state &s, const pass_arrays &p, int L) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int k = sed_lake_of(net, L);
  for (int m = 1; m <= net.ndep[L]; ++m) {
    const int u = net.uslinks[L][m];
    if (net.ltype[u] & link_structure) continue;
    const int n = last_node(net, u);
    double *f = p.flux[node_address(net, u, n)];
    if (sed_lake_link(net.ltype[u]) || n < 1) {
      for (int j = 1; j <= s.num_fine_classes; ++j) f[j] = 0.0;
      continue;
    }
    const double w = net.qp_vol_sed[n][u];
    const double *c = p.conc[node_address(net, u, n)];
    for (int j = 1; j <= s.num_fine_classes; ++j) {
      if (w > sed_eps)
        f[j] = capped(c[j], w, p.vol[n][u][j]);
      else if (w < -sed_eps && k > 0)
        f[j] = -from_lake(a, k, j, -w);
      else
        f[j] = 0.0;
    }
  }
}

// A structure passes the sediment of its source within the step.
void structure_faces(model_state &s, const pass_arrays &p, int S) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  const int up = net.ndep[S] >= 1 ? net.uslinks[S][1] : 0;
  const double w1 = net.qp_vol_sed[1][S];
  double *up_flux = up >= 1 && last_node(net, up) >= 1
                        ? p.flux[node_address(net, up, last_node(net, up))]
                        : nullptr;
  const double *last = p.flux[node_address(net, S, last_node(net, S))];
  if (std::fabs(w1) < sed_eps) {
    for (int n = 1; n <= last_node(net, S); ++n)
      for (int j = 1; j <= nf; ++j) p.flux[node_address(net, S, n)][j] = 0.0;
    if (up_flux != nullptr && !sed_lake_link(net.ltype[up]))
      for (int j = 1; j <= nf; ++j) up_flux[j] = 0.0;
    return;
  }
  const int src_link = w1 > 0.0 ? up : net.dslink[S];
  if (src_link < 1 || src_link > net.links) return;
  const int src_node = w1 > 0.0 ? last_node(net, src_link) : 1;
  const bool lake = sed_lake_link(net.ltype[src_link]);
  const int k = lake ? sed_lake_of(net, src_link) : 0;
  if (lake && k == 0) return;
  for (int n = 1; n <= last_node(net, S); ++n) {
    const double w = net.qp_vol_sed[n][S];
    double *f = p.flux[node_address(net, S, n)];
    for (int j = 1; j <= nf; ++j) {
      if (lake) {
        const double held = std::max(a.SS_vol_lake[k][j] - a.lake_drawn[k][j], 0.0);
        f[j] = std::copysign(std::min(std::fabs(a.SS_conc_vol_lake[k][j] * w), held), w);
      } else {
        f[j] = capped(p.conc[node_address(net, src_link, src_node)][j], w,
                      p.vol[src_node][src_link][j]);
      }
    }
  }
  if (lake)
    for (int j = 1; j <= nf; ++j) a.lake_drawn[k][j] += std::fabs(last[j]);
  if (up_flux != nullptr && !sed_lake_link(net.ltype[up]))
    for (int j = 1; j <= nf; ++j) up_flux[j] = last[j];
}

// Node 1 of a routed link fed from above: what its upstream links deliver.
void junction_faces(model_state &s, const pass_arrays &p, int l) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  for (int j = 0; j <= nf; ++j) a.junction_drawn[j] = 0.0;
  const double *c1 = p.conc[node_address(net, l, 1)];
  for (int m = 1; m <= net.ndep[l]; ++m) {
    const int u = net.uslinks[l][m];
    if (net.ltype[u] & link_structure) continue;
    const int n = last_node(net, u);
    if (n < 1) continue;
    double *f = p.flux[node_address(net, u, n)];
    const double w = net.qp_vol_sed[n][u];
    if (sed_lake_link(net.ltype[u])) {
      // A lake's release carries the lake's concentration into node 1.
      const int k = sed_lake_of(net, u);
      for (int j = 1; j <= nf; ++j) f[j] = w > sed_eps && k > 0 ? from_lake(a, k, j, w) : 0.0;
      continue;
    }
    const double *c = p.conc[node_address(net, u, n)];
    for (int j = 1; j <= nf; ++j) {
      if (w >= 0.0) {
        f[j] = capped(c[j], w, p.vol[n][u][j]);
        continue;
      }
      // Water running back up: served in list order while node 1 holds sediment.
      const double left = std::max(p.vol[1][l][j] - a.junction_drawn[j], 0.0);
      f[j] = std::max(w * c1[j], -left);
      a.junction_drawn[j] -= f[j];
    }
  }
}

void routed_faces(model_state &s, const pass_arrays &p, int l) {
  channel_network &net = s.chan;
  const int nf = s.num_fine_classes;
  for (int i = last_node(net, l); i >= 2; --i) {
    const double w = net.qp_vol_sed[i - 1][l];
    const int from = w >= 0.0 ? i - 1 : i;
    double *f = p.flux[node_address(net, l, i - 1)];
    const double *c = p.conc[node_address(net, l, from)];
    for (int j = 1; j <= nf; ++j) f[j] = capped(c[j], w, p.vol[from][l][j]);
  }
  if (net.ndep[l] > 0) junction_faces(s, p, l);
}

}  // namespace

int sed_lake_of(const channel_network &net, int link) {
  const int k = net.lake2link != nullptr ? net.lake2link[link] : 0;
  return k >= 1 && k <= net.num_lakes ? k : 0;
}

int outlet_flux_address(const channel_network &net) {
  if (net.links < 1) return 0;
  const int t = net.ltype[net.links];
  if (sed_lake_link(t)) return 0;
  return node_address(net, net.links, std::max(net.nx[net.links], 1));
}

void stadvect_flux_pass(model_state &s, double **conc, double ***vol, double **flux) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  for (int l = 1; l <= net.links; ++l)
    for (int i = 1; i <= net.maxnodes; ++i)
      for (int j = 0; j <= nf; ++j) flux[node_address(net, l, i)][j] = 0.0;
  // What the overland drew from a lake this step is gone from it already.
  if (a.lake_drawn != nullptr)
    for (int k = 1; k <= net.num_lakes; ++k)
      for (int j = 1; j <= nf; ++j)
        a.lake_drawn[k][j] =
            a.SS_vol_lake_to_overland != nullptr ? a.SS_vol_lake_to_overland[k][j] : 0.0;
  const pass_arrays p{conc, vol, flux};
  for (int l = net.links; l >= 1; --l) {
    const int t = net.ltype[l];
    if (sed_lake_link(t)) {
      if (a.SS_vol_lake != nullptr) lake_link_faces(s, p, l);
    } else if (t & link_structure) {
      if (a.SS_vol_lake != nullptr || !s.lakes_on) structure_faces(s, p, l);
    } else {
      routed_faces(s, p, l);
    }
  }
  // No sediment enters the network through the outlet.
  const int o = net.links;
  if (!sed_routed_link(net.ltype[o]) || net.nx[o] < 1) return;
  const int n = net.nx[o];
  const double w = net.qp_vol_sed[n][o];
  double *f = flux[node_address(net, o, n)];
  for (int j = 1; j <= nf; ++j)
    f[j] = std::max(capped(conc[node_address(net, o, n)][j], w, vol[n][o][j]), 0.0);
}

void stadvect_update(model_state &s, double **flux, double ***vol, double **conc) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  double *net_change = a.node_net;
  for (int l = 1; l <= net.links; ++l) {
    if (!sed_routed_link(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i) {
      const double *out = flux[node_address(net, l, i)];
      for (int j = 1; j <= nf; ++j) net_change[j] = -out[j];
      if (i > 1) {
        const double *in = flux[node_address(net, l, i - 1)];
        for (int j = 1; j <= nf; ++j) net_change[j] += in[j];
      } else {
        for (int m = 1; m <= net.ndep[l]; ++m) {
          const int u = net.uslinks[l][m];
          if (last_node(net, u) < 1) continue;
          const double *in = flux[node_address(net, u, last_node(net, u))];
          for (int j = 1; j <= nf; ++j) net_change[j] += in[j];
        }
      }
      const double water = net.area[i][l] * net.dx[l];
      double *v = vol[i][l];
      double *c = conc[node_address(net, l, i)];
      v[0] = c[0] = 0.0;
      for (int j = 1; j <= nf; ++j) {
        v[j] += net_change[j];
        // A dry node keeps its sediment on the bed until water returns.
        c[j] = water < sed_eps ? 0.0 : v[j] / water;
        if (c[j] < -sed_eps) v[j] = c[j] = 0.0;
        v[0] += v[j];
      }
    }
  }
}

void advect_stream_sediment(model_state &state, double dt) {
  if (!make_stream_work_arrays(state) || dt <= 0.0) return;
  channel_network &net = state.chan;
  chan_sed_arrays &a = state.chan_sed;
  const int nf = state.num_fine_classes;
  stadvect_prepare(state);
  for (int l = 1; l <= net.links; ++l) {
    if (!sed_routed_link(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i)
      for (int j = 0; j <= nf; ++j) {
        a.temp_conc[node_address(net, l, i)][j] = a.SS_node_conc_vol[node_address(net, l, i)][j];
        a.temp_mass[i][l][j] = a.ch_wash_vol[i][l][j];
      }
  }
  stadvect_flux_pass(state, a.SS_node_conc_vol, a.ch_wash_vol, a.temp_flux);
  stadvect_update(state, a.temp_flux, a.temp_mass, a.temp_conc);
  stadvect_flux_pass(state, a.temp_conc, a.temp_mass, a.advect_flux);
  for (int l = 1; l <= net.links; ++l)
    for (int i = 1; i <= net.maxnodes; ++i) {
      const int addr = node_address(net, l, i);
      a.advect_flux[addr][0] = 0.0;
      for (int j = 1; j <= nf; ++j) {
        const double f = (a.temp_flux[addr][j] + a.advect_flux[addr][j]) * 0.5;
        a.advect_flux[addr][j] = f;
        a.advect_flux[addr][0] += f;
        a.qsmax[addr][j] = f / dt;
      }
    }
  const int outlet = outlet_flux_address(net);
  a.wash_outlet_rate[0] = 0.0;
  for (int j = 1; j <= nf; ++j) {
    a.wash_outlet_rate[j] = outlet > 0 ? a.qsmax[outlet][j] : 0.0;
    a.wash_outlet_rate[0] += a.wash_outlet_rate[j];
  }
  stadvect_update(state, a.advect_flux, a.ch_wash_vol, a.SS_node_conc_vol);
  stream_concentrations(state);
  if (state.lakes_on && a.SS_vol_lake != nullptr) {
    stadvect_lake_balance(state);
    stadvect_lake_settling(state, dt);
  }
}
