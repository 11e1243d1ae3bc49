// Storm-sewer pipe network step of the time loop: superlink_step hands the
// solver the overland flow at the inlets, the channel stage at the channel
// outlets and the tile-drain inflow, solves the network over the time since
// its last call, books the exchanged volumes, wakes the surface and channel
// clocks when it gave them water, and moves the suspended sediment that went
// with the captured water.
#include <cmath>

#include "channel/chan_routing.h"
#include "channel/superlink_solver.h"
#include "model/model_state.h"
#include "soil/soil.h"
#include "transport/transport.h"

namespace {

constexpr double rain_share = 0.001;          // pipe water below this share of the rain is none
constexpr double cleanup_warn_share = 1e-4;   // corrections above this share of the inflow, and
constexpr double cleanup_warn_volume = 1e-6;  // above this volume (m3), are warned of once

void inlet_surface_flows(const model_state &s, superlink_network &net) {
  if (s.ov_qx == nullptr || s.ov_qy == nullptr) return;
  const auto flow = [&](int cell) {
    return cell >= 1 ? std::hypot(s.ov_qx[cell], s.ov_qy[cell]) : 0.0;
  };
  for (int j = 1; j <= net.n_sjunc; j++)
    if (sl_is_inlet(net.sjunc_type[j]))
      net.sjunc_flow_to_superlink[j] = flow(net.superlink_junc_gnum[j]);
  for (int l = 1; l <= net.n_slink; l++)
    for (int k = 1; k <= net.superlink_cnodes[l]; k++)
      if (sl_is_inlet(net.inlet_type[k][l]))
        net.flow_to_superlink[k][l] = flow(net.superlink_node_gnum[k][l]);
}

void channel_stages(const model_state &s, superlink_network &net) {
  const channel_network &chan = s.chan;
  if (!s.chan_routing_on || chan.bel == nullptr || chan.chan_depth == nullptr ||
      net.superlink_chan_con_node == nullptr)
    return;
  for (int j = 1; j <= net.n_sjunc; j++) {
    if (net.sjunc_type[j] != sl_outlet_to_channel) continue;
    const int k = net.superlink_chan_con_node[j], l = net.superlink_chan_con_link[j];
    net.sjunc_chan_stage[j] = chan.bel[k][l] + chan.chan_depth[k][l];
  }
}

void tile_drains(model_state &s, superlink_network &net, double dt) {
  if (!net.leaky_pipes) return;
  net.tile_exchange_result = 0;
  for (int l = 1; l <= net.n_slink; l++)
    for (int k = 1; k <= net.nnodes[l]; k++) net.superlink_tile_flow[k][l] = 0.0;
  if (!s.water_table_on) return;
  net.tile_exchange_result = tile_drain_exchange(s);
  // The aquifer gives up the same water at its next step.
  double *taken = s.gw_simulation_on ? s.gw.vol_tile_grid : nullptr;
  for (int c = 1; c <= s.num_cells; c++) {
    const double v = dt * net.Q_tile_grid[c];
    net.vol_tile_grid[c] += v;
    if (taken != nullptr) taken[c] += v;
    s.event_vol_gw_to_tile += v;
    s.run_vol_gw_to_tile += v;
    net.Q_tile_grid[c] = 0.0;
  }
}

void prepare_call(const model_state &s, superlink_network &net) {
  for (int j = 1; j <= net.n_sjunc; j++) net.sjunc_inflow[j] = 0.0;
  for (int l = 1; l <= net.n_slink; l++)
    for (int k = 1; k <= net.superlink_cnodes[l]; k++) net.Q_node[k][l] = 0.0;
  for (int c = 1; c <= s.num_cells; c++) net.depth_copy[c] = s.ov_depth[c];
}

void book_call(model_state &s, superlink_network &net) {
  s.event_vol_ov_to_superlink += net.call_capture_vol;
  s.run_vol_ov_to_drain += net.call_capture_vol;
  // sjunc_to_chan_vol waits for the channel routing; the call's share is booked.
  for (int j = 1; j <= net.n_sjunc; j++) net.sjunc_to_surface_vol[j] = 0.0;
  s.event_vol_superlink_to_chan += net.call_to_chan_vol;
  s.run_vol_drain_to_chan += net.call_to_chan_vol;
  s.event_vol_superlink_to_ov += net.call_to_surface_vol;
  s.run_vol_drain_to_ov += net.call_to_surface_vol;
  s.event_vol_drain_outside += net.call_outside_vol;
  s.run_vol_drain_outside += net.call_outside_vol;
  s.event_vol_drain_cleanup += net.call_cleanup_vol;
  s.run_vol_drain_cleanup += net.call_cleanup_vol;
  s.drain_vol_remaining = superlink_storage(net);
  const double inflow = s.run_vol_ov_to_drain + s.run_vol_gw_to_tile;
  if (!net.cleanup_warned && std::fabs(s.run_vol_drain_cleanup) > cleanup_warn_share * inflow &&
      std::fabs(s.run_vol_drain_cleanup) > cleanup_warn_volume) {
    net.cleanup_warned = 1;
    warn_echo(
        "Warning: the pipe network's solver has corrected %.6g m3 of water so far; the summary "
        "reports it as an error of the pipe network.\n",
        s.run_vol_drain_cleanup);
  }
}

// Water put on the surface wakes the overland clock, water given to a
// channel the channel clock; between events the step takes the long step.
void period_control(model_state &s, superlink_network &net) {
  channel_network &chan = s.chan;
  if (s.superlink_surface_flag && !s.ov_active) {
    s.ov_active = 1;
    s.ov_last_time = s.sim_time;
    s.ov_next_time = s.sim_time + s.ov_dt_days;
    if (s.inf_redist_on && !s.redist_new_water) s.redist_new_water = 1;
    if (s.ov_con_trans) {
      s.con.ov_transport_clock.last = s.ov_last_time;
      s.con.ov_transport_clock.next = s.ov_next_time;
    }
  }
  if (s.superlink_chan_flag && !chan.chan_routing_active) {
    chan.chan_routing_active = 1;
    // A channel step due now routes the water in this time step; a parked
    // channel starts again from now.
    if (!(std::fabs(s.chan_next_time - s.sim_time) < s.time_eps)) {
      s.chan_last_time = s.sim_time;
      s.chan_next_time = s.sim_time + s.chan_dt_days;
      s.chan_dt_days = s.ov_dt_days;
      s.chan_dt_seconds = s.ov_dt_seconds;
    }
  }
  if (!s.long_term || s.ov_active || s.ov_flow_present || s.event_active) return;
  const bool little_water =
      s.event_rain_volume == 0.0 || rain_share * s.event_rain_volume > net.superlink_net_vol;
  if (little_water && !net.leaky_pipes) {
    net.superlink_interval = s.ov_dt_days;
    net.superlink_next_time = s.ov_next_time;
  }
}

}  // namespace

void superlink_step(model_state &s) {
  superlink_network &net = s.superlink;
  if (!s.superlink_on || net.work == nullptr) return;
  if (net.superlink_call_count > 1 && std::fabs(net.superlink_next_time - s.sim_time) < s.time_eps)
    net.superlink_next_time = s.sim_time;
  if (!(std::fabs(net.superlink_next_time - s.sim_time) < s.time_eps)) return;
  const double dt = (s.sim_time - net.superlink_last_time) * seconds_per_day;

  inlet_surface_flows(s, net);
  channel_stages(s, net);
  tile_drains(s, net, dt);
  if (global_error.code != 0) return;  // the tile-drain exchange failed
  prepare_call(s, net);
  s.superlink_surface_flag = s.superlink_chan_flag = 0;
  if (dt > 0.0) {
    if (superlink_solve(net, net.superlink_call_count, s.cell_size, s.ov_depth, dt) != 0) {
      raise_error(error_explained);
      return;
    }
    net.superlink_call_count++;
    s.superlink_surface_flag = net.call_surface_flag;
    s.superlink_chan_flag = net.call_chan_flag;
    book_call(s, net);
  }

  net.superlink_last_time = s.sim_time;
  net.superlink_next_time = s.sim_time + net.superlink_interval;
  period_control(s, net);
  if (s.sediment_control.on) superlink_sediment_transfer(s);
}
