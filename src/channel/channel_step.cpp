// Channel routing step of the time loop: channel_step exchanges water with
// the stream cells, keeps the lakes on links, routes the network, books the
// channel's run and event volumes and advances the channel clock, parking
// it while a long-term run's channels are dry. Also exports routed_volume
// and harvest_lake_volumes.
#include "channel/channel.h"

#include <cmath>

#include "channel/chan_routing.h"
#include "model/model_state.h"

namespace {

constexpr double same_time_days = 1e-6;   // a shorter elapsed time uses the channel step length
constexpr double dry_outlet_q = 1e-6;     // m3/s: below this the dry channel parks
constexpr double dry_rain_share = 0.01;   // of the event rain: a channel holding less is dry
constexpr double parked_step_max = 60.0;  // s: longest channel step of a parked lake run
constexpr int parallel_min_items = 4096;  // shorter loops stay on the calling thread

bool failed() {
  return global_error.error_flag != 0 || global_error.code != 0;
}

void keep_lakes(model_state &s) {
  channel_network &net = s.chan;
  net.chan_routing_active = 1;
  harvest_lake_volumes(s);
  update_lake_extent(s);
  if (s.lake_cells_changed && net.lake_mask != nullptr && net.new_flooded_grid != nullptr) {
    for (int c = 1; c <= s.num_cells; c++)
      if (net.lake_mask[c] > 0) net.new_flooded_grid[c] = 1;
    s.lake_cells_changed = 0;
  }
  harvest_lake_volumes(s);
}

void clear_superjunction_outflow(model_state &s) {
  double *const v = s.superlink.sjunc_to_chan_vol;
  const int n = s.superlink.n_sjunc;
  if (v == nullptr) return;
#pragma omp parallel for schedule(static) default(none) shared(v) \
    firstprivate(n) if (n >= parallel_min_items)
  for (int j = 1; j <= n; j++) v[j] = 0.0;
}

void track_max_yp(channel_network &net, int link) {
  double *const top = net.max_yp[net.bplink[link]];
  double **const yp = net.yp;
  const int n = net.nx[link];
#pragma omp parallel for schedule(static) default(none) shared(top, yp) \
    firstprivate(n, link) if (n >= parallel_min_items)
  for (int k = 1; k <= n; k++)
    if (yp[k][link] > top[k]) top[k] = yp[k][link];
}

void route(model_state &s, double dt) {
  channel_network &net = s.chan;
  s.chan_route_count += 1;
  route_outputs out;
  s.chan_gw_state = ex_flow_route(s, dt, out);
  s.lateral_in_volume += out.lateral_gain;
  s.lateral_out_volume += out.lateral_loss;
  s.lateral_net_volume = s.lateral_in_volume + s.lateral_out_volume;
  s.head_bound_loss_volume += out.head_bound_volume;
  s.q_out = net.qp[net.nx[net.links]][net.links];
  s.outlet_volume_step = out.outlet_volume;
  s.superlink_chan_volume += out.superlink_volume;
  // The series' water joins the point-source file's in the run's total,
  // less what the withdrawals of both could not take.
  s.chan_point_volume += out.series_volume;
  if (s.superlink_on) clear_superjunction_outflow(s);
}

// A point source (series or file) that delivers water now wakes the
// routing; a withdrawal finds a parked, drained channel with nothing to give.
bool point_inflow_now(model_state &s) {
  channel_network &net = s.chan;
  const bool series = !net.stream_pointsource.empty();
  const bool points = s.chan_point_on && s.chan_point_q != nullptr;
  if (!series && !points) return false;
  for (int l = 1; l <= net.links; l++) {
    if (!has_routed_nodes(net, l)) continue;
    for (int k = 1; k <= net.nx[l]; k++) {
      const int f = flat_node(net, k, l);
      double q = points ? s.chan_point_q[f] : 0.0;
      if (series && net.stream_pointsource[f] != nullptr)
        q += ts_value(s.sim_time, net.stream_pointsource[f]);
      if (q > 0.0) return true;
    }
  }
  return false;
}

// Point-source water of the step, and with channel constituents the mass its
// volume since the last step brings, waiting for the constituent transport.
// A parked channel routed nothing: its nodes and lakes took and gave none.
void book_point_sources(model_state &s, double dt, bool routed) {
  const channel_network &net = s.chan;
  if (s.chan_point_q == nullptr || !routed) return;
  double **mass = s.chan_con.chan_point_mass_flux;
  const bool constituents = s.chan_con_trans && mass != nullptr && s.chan_point_conc != nullptr &&
                            s.chan_point_step_volume != nullptr;
  for (int l = 1; l <= net.links; l++) {
    // Nodes a lake has taken still deliver, into that lake.
    const int last = taken_nodes_lake(net, l) >= 1 ? net.og_nx1[l] : net.nx[l];
    for (int k = 1; k <= last; k++) {
      const int f = flat_node(net, k, l);
      s.chan_point_volume += dt * s.chan_point_q[f];
      if (!constituents) continue;
      for (int c = 1; c <= s.num_constituents; c++)
        mass[c][f] += s.chan_point_conc[c][f] * s.chan_point_step_volume[f];
      s.chan_point_step_volume[f] = 0.0;
    }
  }
}

void book_aquifer_exchange(model_state &s) {
  channel_network &net = s.chan;
  double *v = s.stream_gw_volume;
  const bool lakes =
      s.lakes_on && net.mlake_on && net.lake_mask != nullptr && net.lake_source != nullptr;
  for (int c = 1; c <= s.num_cells; c++) {
    if (v != nullptr) {
      if (v[c] >= 0.0) {
        s.gw_to_chan_event += v[c];
        s.gw_to_chan_run += v[c];
      } else {
        s.chan_to_gw_event -= v[c];
        s.chan_to_gw_run -= v[c];
      }
      v[c] = 0.0;
    }
    if (lakes && net.lake_mask[c] > 0) {
      const double l = net.lake_source[c];
      if (l >= 0.0) {
        s.gw_to_lake_event += l;
        s.gw_to_lake_run += l;
      } else {
        s.lake_to_gw_event -= l;
        s.lake_to_gw_run -= l;
      }
      net.lake_source[c] = 0.0;
    }
  }
}

// A long-term run parks the channel while nothing flows.
void dry_channel_rule(model_state &s) {
  channel_network &net = s.chan;
  int &dry_steps = s.chan_route.dry_chan_steps;
  if (s.event_active > 0) dry_steps = 0;
  if (!s.long_term || s.ov_active || s.ov_flow_present || s.event_active || s.superlink_chan_flag)
    return;
  if (s.lakes_on == 1 && net.lake_elev != nullptr && net.minwse != nullptr) {
    s.lake_above_min = 0;
    for (int j = 1; j <= net.num_lakes; j++)
      if (net.lake_elev[j] > net.minwse[j]) s.lake_above_min = 1;
  }
  if (dry_steps != 0 && (s.lake_above_min != 0 || s.chan_gw_state != 0)) return;
  s.chan_volume = routed_volume(net);
  if (!(dry_rain_share * s.event_rain_volume > s.chan_volume || s.event_rain_volume == 0.0)) return;
  dry_steps += 1;
  if (s.lake_above_min == 1) {
    double step = s.gw_simulation_on ? s.gw_time_step : parked_step_max;
    while (step > parked_step_max) step *= 0.5;
    if (s.chan_con_trans && step > s.dt_seconds) step = s.dt_seconds;
    s.chan_dt_seconds = step;
    s.chan_dt_days = step / seconds_per_day;
    s.chan_next_time = s.sim_time + s.chan_dt_days;
  } else if (s.chan_gw_state == 1) {
    double step = s.gw_time_step;
    while (step > parked_step_max) step *= 0.5;
    s.chan_dt_seconds = step;
    s.chan_dt_days = s.gw_time_step / seconds_per_day;
    s.chan_next_time = s.sim_time + s.chan_dt_days;
  } else if (s.q_out < dry_outlet_q) {
    s.chan_dt_days = s.ov_dt_days;
    net.chan_routing_active = 0;
    s.chan_next_time = s.ov_next_time;
  }
}

}  // namespace

void harvest_lake_volumes(model_state &s) {
  channel_network &net = s.chan;
  if (net.lake_in_dv == nullptr || net.lake_out_dv == nullptr) return;
  for (int j = 1; j <= net.num_lakes; j++) {
    s.lake_in_volume_run += net.lake_in_dv[j];
    s.lake_in_volume_event += net.lake_in_dv[j];
    s.lake_out_volume_run += net.lake_out_dv[j];
    s.lake_out_volume_event += net.lake_out_dv[j];
    net.lake_in_dv[j] = 0.0;
    net.lake_out_dv[j] = 0.0;
  }
}

double routed_volume(const channel_network &net) {
  double volume = 0.0;
  for (int l = 1; l <= net.links; l++) {
    if (!is_routed_link(net.ltype[l])) continue;
    double a = 0.0;
    for (int k = 1; k <= net.nx[l]; k++) a += net.area[k][l];
    volume += a * net.dx[l];
  }
  return volume;
}

void channel_step(model_state &state) {
  const bool explicit_on = state.chan_routing_on == 1;
  if (!explicit_on && state.mesh_routing != 1) return;
  if (!(state.time_eps > std::fabs(state.chan_next_time - state.sim_time))) return;
  channel_network &net = state.chan;
  if (net.links < 1 || net.area == nullptr) return;
  if (!setup_chan_routing(state)) return;

  const double elapsed = state.sim_time - state.chan_last_time;
  const double dt = elapsed > same_time_days ? elapsed * seconds_per_day : state.chan_dt_seconds;
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= net.nx[l]; k++) net.area_old[k][l] = net.area[k][l];

  // The sub-basin outflow reaches the channel every step; the cells only
  // while they hold water or can take it.
  const bool cells = state.ov_water_present || state.overbank_flow_on || net.overbank_link_present;
  const bool subbasins = state.sacramento_on || state.cgw_on;
  if (cells || subbasins) {
    double head_bound = 0.0;
    const double v = lateral_inflow(state, dt, cells, head_bound);
    if (failed()) return;
    if (cells || v != 0.0) net.chan_routing_active = 1;
    // The routing counts the sub-basin water among its lateral gains.
    if (!explicit_on) state.lateral_in_volume += v;
    state.head_bound_gain_volume += head_bound;
  }
  if (state.lakes_on == 1) keep_lakes(state);
  if (failed()) return;

  state.outlet_volume_step = 0.0;
  if (explicit_on && net.chan_routing_active != 1 && point_inflow_now(state))
    net.chan_routing_active = 1;
  // The outlet takes the boundary stage of this step before the routing.
  if (explicit_on) stream_head_boundary_step(state);
  if (failed()) return;
  const bool routed = !explicit_on || net.chan_routing_active == 1;
  if (explicit_on && net.chan_routing_active == 1) route(state, dt);
  for (int l = 1; l <= net.links; l++)
    if ((net.ltype[l] & link_breakpoint) && (net.ltype[l] & link_erodible) &&
        net.max_yp != nullptr && net.bplink[l] > 0)
      track_max_yp(net, l);
  if (state.chan_point_on) book_point_sources(state, dt, routed);
  if (state.lakes_on) harvest_lake_volumes(state);
  if (!state.gw_simulation_on && (state.water_table_on || state.chan_in.stream_exchange_on))
    book_aquifer_exchange(state);
  if (state.flood_stream_on && net.yp_max_flood != nullptr)
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx1[l]; k++)
        if (net.yp[k][l] > net.yp_max_flood[k][l]) net.yp_max_flood[k][l] = net.yp[k][l];
  const double outlet = explicit_on ? state.outlet_volume_step : dt * state.q_out;
  state.outlet_volume_event += outlet;
  state.outlet_volume_run += outlet;
  if (state.chan_con_trans) state.con.chan_outlet_volume += outlet;
  if (state.chan_sediment_on && state.sediment_mode == 1 && !failed()) {
    channel_sediment_exchange(state, dt);
    if (failed()) return;
  }
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= net.nx[l]; k++) net.qlat[k][l] = 0.0;

  state.chan_last_time = state.sim_time;
  state.chan_next_time = state.sim_time + state.chan_dt_days;
  state.chan_step_count += 1;
  dry_channel_rule(state);
}
