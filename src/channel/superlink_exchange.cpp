// Exchanges of the pipe network in one sub-step: superjunction_exchange and
// node_exchange (street inlets capture the water of their cells, heads above
// the ground spill onto them, tile drains feed the upstream superjunctions),
// solve_superjunction_heads (the linear system of the superjunction heads)
// and superlink_outfalls (outlets deliver to a channel node, onto their cell
// or out of the model). They run on the calling thread: several inlets may
// share a cell.
#include <algorithm>
#include <cmath>

#include "channel/superlink_solver.h"

namespace {

constexpr double depth_eps = 1e-8;  // m: shallower water is not captured
constexpr double flag_eps = 1e-8;   // m3/s: smaller exchanges raise no flag

// Overland inflow of one inlet of `grates` grates from water y deep, never
// more than the cell holds for the sub-step; the cell loses it.
double capture(double &y, double side, double dia, int grates, double s, double x,
               superlink_call &call, double &cell_volume) {
  const double area = x * x;
  const double q = std::min(superlink_inlet_capture(y, side, dia) * grates, y * area / s);
  y -= s * q / area;
  if (y < 0.0) y = 0.0;
  cell_volume += s * q;
  call.captured += s * q;
  return q;
}

void release(double volume, double &y, double x, double &cell_volume, double &to_surface,
             superlink_call &call, double rate) {
  y += volume / (x * x);
  to_surface += volume;
  call.vol_out += volume;
  call.to_surface += volume;
  cell_volume -= volume;
  if (std::fabs(rate) > flag_eps) call.surface_flag = 1;
}

}  // namespace

void superjunction_exchange(superlink_network &net, double s, double x, double *ov_depth,
                            superlink_call &call) {
  for (int j = 1; j <= net.n_sjunc; j++) {
    const int type = net.sjunc_type[j];
    if (type < sl_outlet_to_surface) net.sjunc_inflow[j] = 0.0;
    if (!sl_is_inlet(type)) continue;
    const int cell = net.superlink_junc_gnum[j];
    double &y = ov_depth[cell];
    const double head = net.sjunc_head[j], ground = net.sjunc_ground_elev[j];
    if (net.high_head_release && ground < head) {
      const double volume = (head - ground) * net.sjunc_area[j];
      net.sjunc_inflow[j] = -volume / s;
      release(volume, y, x, net.cell_to_superlink_vol[cell], net.sjunc_to_surface_vol[j], call,
              net.sjunc_inflow[j]);
    } else if (y > depth_eps && head < ground + y) {
      // A head above the water on the street pushes back: the inlet takes nothing.
      net.sjunc_inflow[j] = capture(y, net.sjunc_grate_side[j], net.sjunc_grate_dia[j], type, s, x,
                                    call, net.cell_to_superlink_vol[cell]);
    }
  }
  // The aquifer gives up its tile water whatever the head: it enters the
  // pipes, and a head above the ground spills it with the rest.
  if (net.leaky_pipes && net.superlink_tile_flow != nullptr)
    for (int l = 1; l <= net.n_slink; l++) {
      const int us = net.us_sjunc[l];
      for (int k = 1; k <= net.nnodes[l]; k++)
        net.sjunc_inflow[us] += net.superlink_tile_flow[k][l];
    }
  // Only the superjunctions that take inflow count: the outlets keep volumes here.
  double inflow = 0.0;
  for (int j = 1; j <= net.n_sjunc; j++)
    if (net.sjunc_type[j] < sl_outlet_to_surface && !net.bound[j]) inflow += net.sjunc_inflow[j];
  call.vol_in += s * inflow;
}

void node_exchange(superlink_network &net, double s, double x, double *ov_depth,
                   superlink_call &call) {
  for (int l = 1; l <= net.n_slink; l++) {
    const int n = net.superlink_cnodes[l];
    for (int k = 2; k <= n; k++) {
      const int type = net.inlet_type[k][l];
      const int cell = net.superlink_node_gnum[k][l];
      net.Q_node[k][l] = 0.0;
      if (type < 0 || type > sl_max_grates || cell < 1) continue;
      double &y = ov_depth[cell];
      const double over =
          net.slink_node_Zinv[k][l] + net.slink_node_depth[k][l] - net.node_ground_elev[k][l];
      if (net.high_head_release && over > 0.0) {
        const double volume = over * net.As[k][l];
        net.Q_node[k][l] = -volume / s;
        release(volume, y, x, net.cell_to_superlink_vol[cell],
                net.sjunc_to_surface_vol[net.ds_sjunc[l]], call, net.Q_node[k][l]);
      } else if (net.flow_to_superlink[k][l] != 0.0 && type > 0 && over < y) {
        net.Q_node[k][l] = capture(y, net.grate_sidelength_node[k][l], net.grate_dia_node[k][l],
                                   type, s, x, call, net.cell_to_superlink_vol[cell]);
        call.vol_in += s * net.Q_node[k][l];
      }
    }
  }
}

bool solve_superjunction_heads(superlink_network &net, double s) {
  superlink_work &w = *net.work;
  superlink_sparse &sp = w.sparse;
  std::fill(sp.value, sp.value + sp.row_first[sp.n], 0.0);
  for (int j = 1; j <= net.n_sjunc; j++) {
    const int i = sp.unknown_of[j];
    if (i < 0) continue;
    double diag = net.sjunc_area[j] / s;
    double rhs = net.sjunc_area[j] * net.sjunc_head[j] / s;
    const int first = net.sjunc_links_first[j], ending = net.sjunc_links_ending[j];
    for (int e = first; e < net.sjunc_links_first[j + 1]; e++) {
      const int l = net.sjunc_links[e];
      if (e < first + ending) {  // ends here
        diag -= w.beta_d[l];
        rhs += w.chi_d[l];
        if (sp.link_ds_us[l] >= 0)
          sp.value[sp.link_ds_us[l]] -= w.alpha_d[l];
        else
          rhs += w.alpha_d[l] * w.H_bc[net.us_sjunc[l]];
      } else {  // starts here
        diag += w.alpha_u[l];
        rhs -= w.chi_u[l];
        if (sp.link_us_ds[l] >= 0)
          sp.value[sp.link_us_ds[l]] += w.beta_u[l];
        else
          rhs -= w.beta_u[l] * w.H_bc[net.ds_sjunc[l]];
      }
    }
    if (net.sjunc_type[j] < sl_outlet_to_surface) rhs += net.sjunc_inflow[j];
    sp.value[sp.diag[i]] += diag;
    sp.rhs[i] = rhs;
  }
  if (solve_superlink_sparse(sp) != 0) return false;
  // The solved heads are the sub-step's prediction; superlink_continuity
  // sets each head from the water its superjunction then holds.
  for (int j = 1; j <= net.n_sjunc; j++) {
    const int i = sp.unknown_of[j];
    w.H_prev[j] = net.sjunc_head[j];
    net.sjunc_head[j] = i < 0 ? w.H_bc[j] : sp.rhs[i];
  }
  return true;
}

void superlink_outfalls(superlink_network &net, double s, double x, double *ov_depth,
                        superlink_call &call) {
  const double *qd = net.work->Q_d, *qu = net.work->Q_u;
  for (int j = 1; j <= net.n_sjunc; j++) {
    if (!net.bound[j]) continue;
    const int type = net.sjunc_type[j];
    const int first = net.sjunc_links_first[j], ending = net.sjunc_links_ending[j];
    for (int e = first; e < net.sjunc_links_first[j + 1]; e++) {
      const int l = net.sjunc_links[e];
      if (e >= first + ending) {
        call.outside -= s * qu[l];  // a superlink fed by an outlet of the third kind
        continue;
      }
      const double volume = s * qd[l];
      if (type == sl_outlet_to_channel) {
        net.sjunc_to_chan_vol[j] += volume;
        call.vol_out += volume;
        call.to_chan += volume;
        net.sjunc_inflow[j] -= volume;
        if (qd[l] > flag_eps) call.chan_flag = 1;
      } else if (type == sl_outlet_to_surface) {
        const int cell = net.superlink_junc_gnum[j];
        ov_depth[cell] += volume / (x * x);
        net.sjunc_to_surface_vol[j] += volume;
        call.vol_out += volume;
        call.to_surface += volume;
        net.cell_to_superlink_vol[cell] -= volume;
        net.sjunc_inflow[j] -= volume;
        if (std::fabs(qd[l]) > flag_eps) call.surface_flag = 1;
      } else {
        call.outside += volume;
      }
    }
  }
}
