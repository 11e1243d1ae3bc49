// Stream and lake exchange of the groundwater step while the channel routing
// rests: exchange_without_routing. Losing nodes give their water to the
// aquifer (never more than they hold) and the lakes on links exchange with
// the cells under them; the first gaining node starts the channel routing,
// which does the exchange from then on in its own sub-steps.
#include "soil/groundwater_solver.h"

#include <cmath>

namespace gw_detail {

namespace {

constexpr double area_eps = 1e-15;               // m2: a smaller flow area is an empty node
constexpr double longest_routing_step = 3600.0;  // s

void exchange_lakes(model_state &s, double dt) {
  channel_network &net = s.chan;
  if (net.lake_in_dv == nullptr || net.lake_out_dv == nullptr) return;
  harvest_lake_volumes(s);
  if (net.lake_cell_exchange != nullptr && net.lake_source != nullptr && s.mask != nullptr)
    for (int j = 1; j <= net.num_lakes; ++j)
      for (int p = 1; p <= net.lake_cells[j] && p <= net.numpts[j]; ++p) {
        const int row = net.lake_search[j][1][p], col = net.lake_search[j][2][p];
        if (row < 1 || row > s.grid_rows || col < 1 || col > s.grid_cols) continue;
        const int cell = s.mask[row][col];
        if (cell < 1) continue;
        const double v = dt * net.lake_cell_exchange[cell] * s.cell_size;
        net.lake_volume[j] += v;
        if (v > 0.0)
          net.lake_in_dv[j] += v;
        else
          net.lake_out_dv[j] -= v;
        net.lake_source[cell] += v;
      }
  harvest_lake_volumes(s);
}

// A losing node that cannot supply its loss gives what it holds: its
// losing pairs are scaled down together.
void limit_loss(channel_network &net, int l, int n, double held, double loss) {
  net.qriv[n][l] = 0.0;
  for (int c = 1; c <= net.stream_cells; ++c)
    for (int e = 1; e <= net.gst_ncellsingrid[c]; ++e) {
      if (net.gst_link[c][e] != l || net.gst_node[c][e] != n) continue;
      if (net.gst_qriv[c][e] < 0.0) net.gst_qriv[c][e] *= held / loss;
      net.qriv[n][l] += net.gst_pct[c][e] * net.gst_qriv[c][e];
    }
}

// Losing nodes lose their water to the aquifer; the volumes go to the cells.
bool apply_losses(model_state &s, double dt) {
  channel_network &net = s.chan;
  const bool transport = s.chan_con_trans && net.gst_qriv_vol != nullptr;
  for (int l = 1; l <= net.links; ++l)
    for (int n = 1; n <= net.nx[l]; ++n) {
      const double held = net.area[n][l] * net.dx[l];
      const double loss = -net.qriv[n][l] * net.dx[l] * dt;
      if (held - loss < 0.0 && net.qriv[n][l] < 0.0) limit_loss(net, l, n, held, loss);
      const double volume = held + dt * net.qriv[n][l] * net.dx[l];
      if (net.gst_Vp != nullptr) net.gst_Vp[n][l] = volume;
      net.area[n][l] = volume / net.dx[l];
      if (std::fabs(net.area[n][l]) < area_eps) net.area[n][l] = 0.0;
      if (net.area[n][l] < 0.0) {
        raise_explained(
            "Error undating channels for groundwater influence without routing: "
            "node %d link %d \n",
            n, l);
        return false;
      }
    }
  for (int c = 1; c <= net.stream_cells; ++c)
    for (int e = 1; e <= net.gst_ncellsingrid[c]; ++e) {
      const int l = net.gst_link[c][e], n = net.gst_node[c][e], cell = net.gst_gnum[c][e];
      if (l < 1 || l > net.links || !is_routed_link(net.ltype[l]) || n < 1 || n > net.nx[l])
        continue;
      if (cell < 1 || cell > s.num_cells || s.gwbound[cell] != 4) continue;
      const double v = dt * net.gst_qriv[c][e] * net.dx[l] * net.gst_pct[c][e];
      if (transport) net.gst_qriv_vol[c][e] += v;
      if (s.lakes_on && net.lake_mask != nullptr && net.lake_mask[cell] > 0) {
        s.stream_gw_volume[cell] = 0.0;
        continue;
      }
      s.stream_gw_volume[cell] += v;
      // Counted when the channel loses it, as the routing's sub-steps count theirs.
      if (v >= 0.0) {
        s.gw_to_chan_event += v;
        s.gw_to_chan_run += v;
      } else {
        s.chan_to_gw_event -= v;
        s.chan_to_gw_run -= v;
      }
    }
  return true;
}

// The first gaining node starts the channel routing at once.
void start_routing(model_state &s) {
  s.chan.chan_routing_active = 1;
  double step = s.gw_time_step;
  while (step > longest_routing_step) step /= 2.0;
  s.chan_dt_seconds = step;
  s.chan_dt_days = step / seconds_per_day;
  s.chan_next_time = s.sim_time;
  s.chan_last_time = s.sim_time - s.gw_interval;
  // The channel constituents move with the routing from its first step.
  if (s.chan_con_trans) set_chan_constituent_clocks(s);
}

}  // namespace

bool exchange_without_routing(model_state &s, double dt) {
  channel_network &net = s.chan;
  s.chan_gw_state = chan_gw_exchange(s);
  if (global_error.error_flag) return false;
  if (s.lakes_on) exchange_lakes(s, dt);
  if (s.stream_gw_volume == nullptr || net.qriv == nullptr) return true;
  if (s.chan_gw_state == 2) {
    if (!apply_losses(s, dt)) return false;
    ex_section(net, 1);
    return !global_error.error_flag;
  }
  if (s.chan_gw_state == 1) {
    for (int i = 1; i <= s.num_cells; ++i) s.stream_gw_volume[i] = 0.0;
    start_routing(s);
  }
  return true;
}

}  // namespace gw_detail
