// Lateral exchange between stream cells and channel nodes: lateral_inflow
// spreads the sub-basin outflows over the stream nodes and moves cell water
// into the channel over the bank as a broad-crested weir (with submergence),
// or, on overbank and backwater links, either way limited by cross-cell
// Manning flow, critical flow and the overbank volume cap;
// submergence_factor is the weir submergence table.
#include "channel/chan_routing.h"

#include <cmath>
#include <cstdio>

#include "overland/overland.h"

namespace {

constexpr double weir_coef = 3.40978982734;  // 2 (2/3)^1.5 sqrt(9.81): crest 2 dx share
constexpr double gravity = 9.81;             // m/s2
constexpr double critical_coef = 0.8944;     // critical-flow limit of a channel spill
constexpr double drowned_ratio = 0.66;       // tail / head above which the weir is drowned
constexpr double unlimited_q = 1e8;          // m3/s: a weir flow without limit
constexpr double free_ratio = 1e-7;          // (t/H)^1.5 below this: free weir
constexpr double surface_eps = 1e-12;        // m: a cell surface this far above the channel

constexpr int table_size = 11;
constexpr double ratio_table[table_size] = {0.0, 0.1,  0.2, 0.3,  0.4, 0.5,
                                            0.6, 0.76, 0.8, 0.95, 1.0};
constexpr double factor_table[table_size] = {1.0, 1.0, 1.0,   1.0,  1.0, 1.0,
                                             1.0, 1.0, 0.947, 0.75, 0.0};

enum class flow_state { none, weir, drowned, blocked };

// Weir flow of head H with tail t over a crest of 2 dx share.
double weir(double head, double tail, double share, double dx) {
  if (tail < 0.0) tail = 0.0;
  const double r = std::pow(tail / head, 1.5);
  const double g = r < free_ratio ? 1.0 : submergence_factor(r);
  return weir_coef * share * dx * std::pow(head, 1.5) * g;
}

struct pair_exchange {
  flow_state state = flow_state::none;
  bool to_cell = false;  // direction channel-to-cell
  double qw = unlimited_q;
  double head = 0.0;
  double mean_depth = 0.0;
};

// Cell-to-channel weir flow of depth h over tail t; drowned above the ratio.
void cell_spill(pair_exchange &e, double h, double hc, double share, double dx) {
  const double t = hc;
  e.qw = weir(h, t, share, dx);
  e.state = flow_state::weir;
  if (t / h > drowned_ratio) {
    e.state = flow_state::drowned;
    e.mean_depth = (h + hc) * 0.5;
  }
}

struct pair_values {
  double h, zb, bank, zg, ws, yc, hc, share, dx;
  bool overbank, backwater;
};

pair_exchange classify(const pair_values &v) {
  pair_exchange e;
  e.head = v.h;
  e.mean_depth = v.h;
  if (v.backwater) {
    if (v.ws <= v.yc || v.ws <= v.bank) {
      e.state = flow_state::blocked;
    } else {
      const bool from_bank = v.zg <= v.bank;
      const double t = from_bank ? v.yc - v.bank : v.hc;
      const double head = from_bank ? v.ws - v.bank : v.h;
      e.head = head;
      if (head > chan_wet_eps) {
        e.qw = weir(head, t, v.share, v.dx);
        e.state = flow_state::weir;
        if (t / head > drowned_ratio) {
          e.state = flow_state::drowned;
          e.mean_depth = (v.h + v.hc) * 0.5;
        }
      }
    }
  }
  if (!v.overbank) return e;
  if (v.bank <= v.zg) {
    if (v.yc <= v.ws) {
      if (!v.backwater && v.h > chan_wet_eps) cell_spill(e, v.h, v.hc, v.share, v.dx);
    } else if (v.zg > v.zb && v.hc > chan_wet_eps) {
      e.to_cell = true;
      e.head = v.hc;
      e.qw = weir(v.hc, v.h, v.share, v.dx);
      e.state = flow_state::drowned;
      e.mean_depth = (v.h + v.hc) * 0.5;
    }
  } else if (v.yc <= v.bank || v.yc <= v.ws) {
    if (!v.backwater && v.h > chan_wet_eps) cell_spill(e, v.h, v.hc, v.share, v.dx);
  } else {
    e.to_cell = true;
    e.head = v.yc - v.bank;
    if (e.head > chan_wet_eps) {
      e.qw = weir(e.head, v.ws - v.bank, v.share, v.dx);
      e.state = flow_state::drowned;
      e.mean_depth = (v.h + v.hc) * 0.5;
    }
  }
  return e;
}

// The flow of a classified pair before the volume limits.
double pair_flow(const pair_exchange &e, const pair_values &v, double rough, double cell_size) {
  double q = 0.0;
  if (e.state == flow_state::weir) {
    q = e.qw;
  } else if (e.state == flow_state::drowned) {
    const double dm = e.mean_depth;
    const double qm = dm > chan_wet_eps
                          ? std::sqrt(std::fabs(v.yc - v.ws) / (cell_size * 0.5)) *
                                std::pow(dm, 2.0 / 3.0) / rough * dm * 2.0 * v.dx * v.share
                          : 0.0;
    q = std::fmin(e.qw, qm);
  }
  if (e.to_cell && e.head > chan_wet_eps) {
    const double h = e.head;
    const double qc =
        std::sqrt(h * 2.0 / 3.0 * gravity) * critical_coef * h * 2.0 / 3.0 * 2.0 * v.share * v.dx;
    q = std::fmin(q, qc);
  }
  return q;
}

// Channel-to-cell spill of q (>= 0) over dt; gives the signed exchange (< 0).
double spill_to_cell(model_state &state, int link, int node, int cell, double head, double q,
                     double dt, double share, double &head_bound_volume) {
  channel_network &net = state.chan;
  const double area = state.cell_size * state.cell_size;
  // Only the touched node is converted: water above the crest = area above yp - head.
  const double yp = net.yp[node][link];
  net.yp[node][link] = yp - head;
  net.chan_depth[node][link] = net.yp[node][link] - net.bel[node][link];
  ex_section_node(net, 2, link, node);
  const double a1 = net.area[node][link];
  net.yp[node][link] = yp;
  net.chan_depth[node][link] = yp - net.bel[node][link];
  ex_section_node(net, 2, link, node);
  const double va = (net.area[node][link] - a1) * net.dx[link] * share;
  if (va <= 0.0)
    q = 0.0;
  else if ((va - q * dt) / va < 1.0 - state.overbank_max_dv)
    q = va * state.overbank_max_dv / dt;
  q = -q;
  if (is_head_boundary_cell(state, cell)) {
    head_bound_volume += std::fabs(q) * dt;
    return q;
  }
  double *h = state.ov_depth;
  h[cell] += std::fabs(q) * dt / area;
  const double zg = state.ground_elev[cell];
  // The cell never ends above the channel stage.
  if (zg + h[cell] > yp + surface_eps) {
    const double e = zg + h[cell] - yp;
    h[cell] -= e;
    q += e * area / dt;
    if (h[cell] < -chan_wet_eps) {
      q += h[cell] * area / dt;
      h[cell] = 0.0;
    }
  }
  return q;
}

// Cell-to-channel spill of q (>= 0) over dt; a cell gives at most its water.
double spill_to_channel(model_state &state, int cell, double q, double dt) {
  if (is_head_boundary_cell(state, cell)) return q;
  const double area = state.cell_size * state.cell_size;
  double &h = state.ov_depth[cell];
  if (h * area - q * dt >= -chan_wet_eps) {
    h -= q * dt / area;
    return q;
  }
  const double all = h * area / dt;
  h = 0.0;
  return all;
}

bool skipped(const model_state &state, int link, int node, int cell) {
  const channel_network &net = state.chan;
  const int t = net.ltype[link];
  if (t & (link_structure | link_lake)) return true;
  if ((t & link_section_bits) && (t & link_overtaken)) return true;
  if (!state.lakes_on) return false;
  return (net.lake_mask != nullptr && net.lake_mask[cell] >= 1) || node > net.nx[link];
}

}  // namespace

double submergence_factor(double r) {
  if (r > 1.0 - free_ratio) return 0.0;
  for (int i = 0; i < table_size - 1; i++) {
    if (std::fabs(r - ratio_table[i]) <= 1e-4) return factor_table[i];
    if (ratio_table[i] < r && r < ratio_table[i + 1])
      return factor_table[i + 1] + (ratio_table[i + 1] - r) /
                                       (ratio_table[i + 1] - ratio_table[i]) *
                                       (factor_table[i] - factor_table[i + 1]);
  }
  return 0.0;
}

double lateral_inflow(model_state &state, double dt, bool exchange_cells,
                      double &head_bound_volume) {
  channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  if (net.gst_ncellsingrid == nullptr || net.qlat == nullptr || !setup_chan_routing(state))
    return 0.0;
  if (exchange_cells && state.dist_rough != nullptr && state.roughness_exp != nullptr)
    apply_rough_exp(1, state.num_cells, state.dist_rough, state.roughness_exp, state.ov_depth,
                    w.lateral_rough);
  const bool sac = state.sacramento_on && net.gst_sac_weight != nullptr;
  const bool cgw = state.cgw_on && net.gst_cgw_weight != nullptr;
  // The exchanged volumes take the land's constituents, also into streams
  // that keep none.
  const bool volumes = (state.chan_con_trans || state.ov_con_trans) && net.gst_Vlat != nullptr;
  double subbasin = 0.0;
  int last_link = 0, last_node = 0;
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      if (net.gst_qlat != nullptr) net.gst_qlat[s][k] = 0.0;
      const int link = net.gst_link[s][k], node = net.gst_node[s][k], cell = net.gst_gnum[s][k];
      const double share = net.gst_pct[s][k];
      if (skipped(state, link, node, cell)) continue;
      last_link = link;
      last_node = node;
      const double dx = net.dx[link];
      if (sac) {
        const double v = state.sac_qlat * net.gst_sac_weight[s][k];
        net.qlat[node][link] += v / dx;
        subbasin += v * dt;
      }
      if (cgw) {
        const double v = state.cgw_qlat * net.gst_cgw_weight[s][k];
        net.qlat[node][link] += v / dx;
        subbasin += v * dt;
      }
      if (!exchange_cells || state.ov_depth == nullptr) continue;
      const int t = net.ltype[link];
      const bool sectioned = (t & link_section_bits) != 0;
      pair_values v;
      v.h = state.ov_depth[cell];
      v.overbank = state.overbank_flow_on || (sectioned && (t & link_overbank));
      v.backwater = state.overland_backwater_on || (sectioned && (t & link_backwater));
      v.share = share;
      v.dx = dx;
      double q = 0.0;
      bool to_cell = false;
      if (!v.overbank && !v.backwater) {
        q = v.h > chan_wet_eps ? weir_coef * share * dx * std::pow(v.h, 1.5) : 0.0;
      } else {
        v.zb = net.bel[node][link];
        v.bank = v.zb + net.bankfull_dep[node][link];
        v.zg = state.ground_elev[cell];
        v.ws = v.zg + v.h;
        v.yc = net.yp[node][link];
        v.hc = v.yc - v.zg;
        const pair_exchange e = classify(v);
        if (e.state == flow_state::blocked) continue;
        q = pair_flow(e, v, w.lateral_rough[cell], state.cell_size);
        to_cell = e.to_cell;
        if (to_cell)
          q = spill_to_cell(state, link, node, cell, e.head, q, dt, share, head_bound_volume);
      }
      if (!to_cell) q = spill_to_channel(state, cell, q, dt);
      net.qlat[node][link] += q / dx;
      net.gst_qlat[s][k] += q;
      if (volumes) {
        net.gst_Vlat[s][k] += q * dt;
        if (state.con.cell_lateral_volume != nullptr) state.con.cell_lateral_volume[cell] += q * dt;
      }
    }
  if (std::isnan(subbasin)) {
    raise_explained("lateral inflow for node %ld link %ld is not a number \n",
                    static_cast<long>(last_node), static_cast<long>(last_link));
    return 0.0;
  }
  return subbasin;
}
