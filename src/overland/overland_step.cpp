// The overland routing step, overland_step: snow roughness, boundary cells and
// pumps, the depth scans, the chosen scheme, face discharges, maximum depths,
// outlet totals, overland sediment, the clock, the end-of-runoff test of
// single-event runs and the parking of clocks in long-term runs. Also the
// shared helpers apply_rough_exp and track_max_depth.
#include "overland/overland.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "overland/overland_schemes.h"
#include "transport/transport.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double depth_eps = 1e-16;          // m: more than this counts as water
constexpr double flow_eps = 1e-16;           // m3/s: more than this counts as flow
constexpr double flowing_share_eps = 1e-16;  // share of flowing cells that wakes the sediment
constexpr double runoff_done_share = 1e-4;   // of the event rain left in the channels

// Result of a scan of the cells outside lakes.
struct scan_result {
  int water = 0;     // some cell holds water
  int flow = 0;      // some cell has face flow
  int active = 0;    // cells outside lakes on links
  int flowing = 0;   // cells with face flow, when counted
  int bad_cell = 0;  // first cell whose depth is not a number, 0 none
};

// Without `count_flowing`, a thread reads no more discharges once one of
// its cells has face flow: only whether some cell has it is asked.
scan_result scan_cells(const model_state &s, bool count_flowing) {
  const int n = s.num_cells;
  const double *h = s.ov_depth;
  const double *qx = s.ov_qx;
  const double *qy = s.ov_qy;
  const int *olake = s.olake_on ? s.oland_lake_new : nullptr;
  const int *lake = s.lakes_on ? s.chan.lake_mask : nullptr;
  int water = 0;
  int flow = 0;
  int lake_cells = 0;
  int flowing = 0;
  int bad = n + 1;
  // clang-format off
#pragma omp parallel default(none)     \
    shared(h, qx, qy, olake, lake)     \
    firstprivate(n, count_flowing)     \
    reduction(max : water, flow)       \
    reduction(+ : lake_cells, flowing) \
    reduction(min : bad)               \
    num_threads(ov_threads(n))
  // clang-format on
  {
    bool met_flow = false;  // some cell of this thread has face flow
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (olake != nullptr && olake[i] >= 1) continue;
      if (lake != nullptr && lake[i] > 0) {
        ++lake_cells;
        continue;
      }
      if (h[i] > depth_eps) water = 1;
      if ((count_flowing || !met_flow) &&
          (std::fabs(qx[i]) > flow_eps || std::fabs(qy[i]) > flow_eps)) {
        met_flow = true;
        flow = 1;
        ++flowing;
      }
      if (std::isnan(h[i])) bad = std::min(bad, i);
    }
  }
  scan_result r;
  r.water = water;
  r.flow = flow;
  r.active = n - lake_cells;
  r.flowing = flowing;
  r.bad_cell = bad <= n ? bad : 0;
  return r;
}

// Some overland lake stands above its starting level and above the ground
// of a neighbour outside it across an open face, so it passes water on even
// while no cell holds any; serial, only asked when the cells are dry.
bool olake_spilling(const model_state &s) {
  if (!s.olake_on || s.oland_lake_new == nullptr || s.olake_records.data == nullptr) return false;
  for (int i = 1; i <= s.num_cells; ++i) {
    const int which = s.oland_lake_new[i];
    if (which < 1 || which > s.num_olakes) continue;
    const olake_record &lake = s.olake_records.data[which];
    if (!(lake.wse > lake.init_wse + depth_eps)) continue;
    const int nb[4] = {s.abovecon[i], s.rightcon[i], s.belowcon[i], s.leftcon[i]};
    const int facing[4] = {4, 8, 1, 2};  // the same face seen from the neighbour
    for (int k = 0; k < 4; ++k) {
      const int m = nb[k];
      if (m == 0 || s.oland_lake_new[m] != 0 || !(s.ground_elev[m] < lake.wse - depth_eps))
        continue;
      if (s.dike_on && s.dike_mask != nullptr &&
          ((s.dike_mask[i] & (1 << k)) != 0 || (s.dike_mask[m] & facing[k]) != 0))
        continue;  // a dike closes the face
      return true;
    }
  }
  return false;
}

void apply_snow_roughness(model_state &s) {
  if (s.snow_roughness_on != 1 || s.swe == nullptr || s.dist_rough_copy == nullptr) return;
  for (int i = 1; i <= s.num_cells; ++i)
    s.dist_rough[i] = s.swe[i] > 0.0 ? s.snow_roughness : s.dist_rough_copy[i];
}

// Runs the chosen scheme over t seconds; false after a reported stop.
bool route(model_state &s, double t) {
  double outlet;
  if (s.ov_scheme == 1) {
    outlet = explicit_overland_route(s, t);
  } else if (s.ov_scheme == 2 || s.ov_scheme == 3) {
    outlet = ade_overland_route(s, t, s.ov_scheme, s.sweep_order);
  } else {
    raise_explained(
        "Unknown overland routing scheme %d: the \"overtype\" card takes explicit (1), ade (2) "
        "or ade-pc (3).\n",
        s.ov_scheme);
    return false;
  }
  if (global_error.error_flag != 0 || global_error.code != 0) return false;
  if (!s.chan_routing_on) s.q_out = outlet;

  if (s.ov_scheme == 2 && !s.lakes_on && !s.olake_on) {
    double *qx = s.ov_qx;
    double *qy = s.ov_qy;
    const double *vx = s.ov_flow_vol_x;
    const double *vy = s.ov_flow_vol_y;
    const int n = s.num_cells;
    // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(qx, qy, vx, vy)                              \
    firstprivate(n, t)                                  \
    num_threads(ov_threads(n))
    // clang-format on
    for (int i = 1; i <= n; ++i) {
      qx[i] = vx[i] / t;
      qy[i] = vy[i] / t;
    }
  }
  if (s.max_depth_on && s.max_ov_depth != nullptr)
    track_max_depth(s.ov_depth, s.max_ov_depth, s.num_cells);
  s.sweep_order = s.sweep_order == 1 ? 2 : 1;
  if (!s.chan_routing_on) {
    s.outlet_volume_event += outlet;
    s.outlet_volume_run += outlet;
    if (s.ov_con_trans) s.con_outlet_volume += outlet;
    s.q_out = outlet / t;
  }
  return true;
}

// Erosion and deposition of the interval, folded into the net deposit (and
// its map) and, with the elevation option, into the ground.
void route_sediment(model_state &s, double t) {
  ov_sed_record *sed = s.ov_sed;
  if (sed == nullptr || sed->ov_qsvol == nullptr || sed->ov_sed_vol_eroded == nullptr ||
      sed->ov_sed_vol_deposited == nullptr)
    return;
  overland_sediment_transport(s, t);
  if (global_error.error_flag != 0 || global_error.code != 0) return;
  const double area = s.cell_size * s.cell_size;
  const int n = s.num_cells, classes = sed->num_classes;
  const bool elev = s.sediment_control.elev_update == 1;
  const bool keep = s.soil_constituents_on != 0;
  double **net = sed->ov_qsvol;
  double **dep = sed->ov_sed_vol_deposited;
  double **ero = sed->ov_sed_vol_eroded;
  double *ground = s.ground_elev;
  double *net_map = s.ov_net_sed;
  // clang-format off
#pragma omp parallel for schedule(static) default(none)  \
    shared(net, dep, ero, ground, net_map)               \
    firstprivate(n, classes, area, elev, keep)           \
    num_threads(ov_threads(n))
  // clang-format on
  for (int k = 1; k <= n; ++k) {
    double *deposited = dep[k];
    double *eroded = ero[k];
    for (int c = 0; c <= classes; ++c) net[k][c] += deposited[c] - eroded[c];
    if (net_map != nullptr) net_map[k] = net[k][0];
    if (elev) ground[k] += (deposited[0] - eroded[0]) / area;
    if (keep) continue;
    for (int c = 0; c <= classes; ++c) {
      deposited[c] = 0.0;
      eroded[c] = 0.0;
    }
  }
}

// Water held in the routed links, m3.
double channel_water_volume(const model_state &s) {
  if (s.chan.ltype == nullptr || s.chan.nx == nullptr || s.chan.dx == nullptr ||
      s.chan.area == nullptr)
    return 0.0;
  return routed_volume(s.chan);
}

// A single-event run with channels ends once the land is dry and the channels
// hold almost none of the event's rain.
void end_of_runoff(model_state &s) {
  if (s.long_term || s.ov_water_present || s.zvn_event_mode || !s.chan_routing_on) return;
  s.chan_volume = channel_water_volume(s);
  if (!(s.chan_volume < runoff_done_share * s.event_rain_volume)) return;
  msg_printf("Rainfall for this event has ended.\n");
  if (s.summary_file.is_open()) {
    std::fprintf(s.summary_file.file, "Rainfall for this event ended. Runoff is complete\n");
    std::fflush(s.summary_file.file);
  }
  s.event_active = 0;
  s.event_finished = 1;
  s.keep_running = 0;
}

void set_gw_clock(model_state &s, double next) {
  s.gw_time_step = s.gw_timestep;
  s.gw_interval = s.gw_timestep / seconds_per_day;
  s.gw_next_time = next;
}

// Between events of a long-term run: the overland clock waits for the next
// event and the soil clocks take the cadence they need meanwhile.
void park_clocks(model_state &s) {
  if (!s.long_term || s.exfil_present || s.ov_pump_on || s.overbank_flow_on ||
      s.superlink_surface_flag)
    return;
  if (s.ov_water_present && s.ov_flow_present) return;
  // Nothing to wait for once every event has begun.
  if (s.event_time_table == nullptr || s.event_number < 0 || s.event_number >= s.num_events) return;

  s.ov_active = 0;
  const double next_event = s.event_time_table[s.event_number];
  s.ov_next_time = next_event;
  s.ov_last_time = next_event - s.ov_dt_days;
  if (!s.chan_routing_on) s.q_out = 0.0;

  if (s.ov_water_present &&
      (s.richards_on || s.gw_simulation_on || (s.inf_redist_on && s.redist_new_water))) {
    s.inf_next_time = s.next_hmet_time;
    s.inf_dt_seconds = s.hmet_dt_seconds;
    s.inf_dt_days = s.hmet_interval;
    s.et_next_time = s.next_hmet_time;
    s.et_dt_seconds = s.hmet_dt_seconds;
    s.et_dt_days = s.hmet_interval;
    if (s.soil_constituents_on) s.con.soil_con_clock.next = s.next_hmet_time;
  } else {
    s.inf_next_time = s.ov_next_time;
    s.inf_last_time = s.ov_last_time;
  }

  if (s.gw_simulation_on) {
    if (s.inf_dt_seconds > s.gw_timestep) {
      if (!s.chan.chan_routing_active) set_gw_clock(s, std::min(s.sim_time, s.next_hmet_time));
      s.inf_dt_seconds = s.gw_time_step;
      s.inf_dt_days = s.gw_interval;
      s.inf_next_time = s.sim_time + s.gw_interval;
    } else if (!s.chan.chan_routing_active) {
      set_gw_clock(s, s.sim_time);
    }
  }

  if (s.ov_con_trans) {
    s.con.ov_transport_clock.next = s.inf_next_time;
    s.con.ov_infil_clock.next = s.inf_next_time;
    s.con.ov_soil_exch_clock.next = s.inf_next_time;
    s.con.ov_decay_clock.next = s.inf_next_time;
    s.con.ov_con_interval_seconds = s.inf_dt_seconds;
    s.con.ov_con_interval = s.inf_dt_days;
    if (s.chan_routing_on)
      s.con.ov_chan_exch_clock.next = s.ov_next_time;
    else
      s.con.ov_outlet_clock.next = s.ov_next_time;
  }
}

}  // namespace

void apply_rough_exp(int first, int last, const double *n, const double *k, const double *h,
                     double *out) {
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(n, k, h, out)                                \
    firstprivate(first, last)                           \
    num_threads(ov_threads(last - first + 1))
  // clang-format on
  for (int i = first; i <= last; ++i) {
    const double ki = k[i];
    out[i] = ki == 0.0 ? n[i] : n[i] * std::exp(-ki * h[i]);
  }
}

void track_max_depth(const double *h, double *hmax, int count) {
  for (int i = 1; i <= count; ++i)
    if (h[i] > hmax[i]) hmax[i] = h[i];
}

void overland_step(model_state &state) {
  apply_snow_roughness(state);
  if (!(std::fabs(state.ov_next_time - state.sim_time) < state.time_eps)) return;

  state.ov_flow_present = 0;
  state.ov_water_present = 0;
  const double t = (state.sim_time - state.ov_last_time) * seconds_per_day;

  if (state.ov_boundary_on) {
    update_ov_boundary_values(state);
    apply_ov_boundaries(state, t);
  }
  if (state.ov_pump_on) apply_ov_pumps(state, t);
  if (global_error.error_flag != 0 || global_error.code != 0) return;

  const bool sediment_due = state.sediment_control.on && state.sediment_mode == 1;
  const scan_result before = scan_cells(state, sediment_due);
  if (before.bad_cell != 0) {
    raise_explained(
        "A non-real overland flow water depth has been detected in cell %d after applying "
        "overland boundary conditions and overland pumping.\n",
        before.bad_cell);
    return;
  }
  state.ov_water_present = before.water || olake_spilling(state);
  state.ov_flow_present = before.flow;
  // Describes the discharges of the previous interval.
  const double flowing_share =
      before.active > 0 ? static_cast<double>(before.flowing) / before.active : 0.0;

  // With channels the outlet discharge is the channel's: it stands until
  // the channel step routes again, which in a long-term run can be an hour
  // or more of overland steps later.
  if (!state.chan_routing_on) state.q_out = 0.0;
  if (state.lakes_on) harvest_lake_volumes(state);
  if (state.ov_water_present && !route(state, t)) return;

  if (sediment_due && flowing_share > flowing_share_eps) route_sediment(state, t);
  if (state.olake_on) state.olake_update_due = 1;
  if (state.lakes_on) harvest_lake_volumes(state);

  state.ov_last_time = state.sim_time;
  state.ov_next_time = state.sim_time + state.ov_dt_days;
  if (state.raining) return;

  const scan_result after = scan_cells(state, false);
  if (after.bad_cell != 0) {
    raise_explained(
        "A non-real overland flow water depth has been detected in cell %d after overland flow "
        "routing.\n",
        after.bad_cell);
    return;
  }
  state.ov_water_present = after.water || olake_spilling(state);
  state.ov_flow_present = after.flow;
  end_of_runoff(state);
  park_clocks(state);
}
