// Event start step of the time loop: init_event. In the pass in which a
// precipitation event starts it restarts the process clocks, zeroes the event
// totals, records the starting storages the event's balance is drawn against
// and hands the soil, channel, snow, pipe, constituent and boundary blocks to
// their subsystems' event-start hooks.
#include "driver/driver.h"

#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "meteo/meteo.h"
#include "model/model_state.h"
#include "output/output.h"
#include "overland/overland.h"
#include "soil/soil.h"
#include "transport/transport.h"

namespace {

constexpr double missing_value = -999.99;   // calibration value not produced yet
constexpr double surface_water_eps = 1e-6;  // m3; less water on the surface counts as none
constexpr int optim_locations = 100;        // locations of the calibration work vectors

bool console_lines(const model_state &s) {
  return !s.super_quiet && s.optimiser_mode != 1;
}

// Overland, infiltration, groundwater and evapotranspiration clocks start
// from the event's start.
void restart_clocks(model_state &s) {
  s.ov_last_time = s.sim_time;
  s.ov_next_time = s.sim_time + s.ov_dt_days;
  s.inf_dt_seconds = s.ov_dt_seconds;
  s.inf_dt_days = s.ov_dt_days;
  const double inf_limit = s.ov_next_time + s.ov_dt_days;
  if (inf_limit < s.inf_next_time) s.inf_next_time = inf_limit;

  if (s.gw_simulation_on) {
    s.gw_interval = s.ov_dt_days;
    s.gw_time_step = s.ov_dt_seconds;
    if (inf_limit < s.gw_next_time) s.gw_next_time = inf_limit;
    const channel_network &c = s.chan;
    if (c.av_qriv != nullptr && c.nx != nullptr)
      for (int link = 1; link <= c.links; ++link)
        for (int node = 1; node <= c.nx[link]; ++node) c.av_qriv[node][link] = 0.0;
  }

  if (s.soil_moist_on) {
    s.et_dt_seconds = s.inf_dt_seconds;
    s.et_dt_days = s.inf_dt_days;
    s.et_next_time = s.inf_next_time;
    if (s.soil_constituents_on) s.con.soil_con_clock.next = s.inf_next_time;
  }
}

bool is_wetland(const model_state &s, int i) {
  return s.wetlands_on && s.wetland_mask != nullptr && s.wetland_mask[i] != 0;
}

// Surface water of the cells at the event start; a wetland cell starts from
// its class's depth, and its ground is lowered by the class's offset once in
// the run, not again at every event.
void reset_surface(model_state &s) {
  if (s.richards_on || s.gw_simulation_on || s.ov_point_source_on || s.inf_redist_on) return;
  if (s.ov_depth == nullptr) return;
  const bool hot_start = s.run_params.read_ov_hotstart_given || s.run_params.init_elev_head_given;
  const bool lower_ground = !s.wetland_offset_applied && s.ground_elev != nullptr;
  for (int i = 1; i <= s.num_cells; ++i) {
    const bool wetland = is_wetland(s, i);
    if (wetland) {
      const int k = s.wetland_mask[i];
      if (k >= 1 && k <= s.num_wetlands) {
        const wetland_record &w = s.wetland_records[k];
        s.ov_depth[i] = w.init_depth;
        if (lower_ground) s.ground_elev[i] -= w.elev_offset;
      }
    }
    if (hot_start || !s.wetlands_on) {
      if (s.ov_work != nullptr) s.ov_work[i] = 0.0;
    } else if (!wetland) {
      s.ov_depth[i] = 0.0;
    }
  }
  if (s.wetlands_on && s.wetland_mask != nullptr) s.wetland_offset_applied = 1;
}

void reset_cells(model_state &s) {
  reset_surface(s);
  if (s.green_ampt_on)
    for (int i = 1; i <= s.num_cells; ++i) {
      if (s.cum_infil != nullptr) s.cum_infil[i] = 0.0;
      if (s.cum_infil_prev != nullptr) s.cum_infil_prev[i] = 0.0;
    }
  if (s.interception_on && s.icep_dep != nullptr)
    for (int i = 1; i <= s.num_cells; ++i) s.icep_dep[i] = 0.0;
}

void reset_event_totals(model_state &s) {
  // The very first pass keeps the count at 0.
  if (s.loop_iteration > 1) s.event_step_count = 1;
  s.event_peak_q = 0.0;
  s.peak_q = 0.0;
  s.event_rain_volume = 0.0;
  s.event_lake_rain_volume = 0.0;
  s.initial_ov_volume = 0.0;
  s.event_q_volume = 0.0;
  s.outlet_volume_event = 0.0;
  s.lake_in_volume_event = 0.0;
  s.lake_out_volume_event = 0.0;
  // Running totals whose event share the event end reports as a difference.
  s.event_start_exfil_volume = s.exfil_volume;
  // Infiltration between two events belongs to neither.
  s.event_start_infil_volume = s.infil_volume_total;
  s.event_start_interception = s.interception_volume;
  s.event_start_ov_pump = s.ov_pump_volume;
  s.first_rain_pending = 1;
  s.event_rain_sum = 0.0;
}

// Every listed location starts the event missing. The work vectors hold the
// larger of optim_locations and the two location counts (sized where the
// calibration output opens), so no location beyond them is touched.
void mark_missing(model_state &s, int count) {
  int slots = optim_locations;
  if (s.chan.num_hyd_locations > slots) slots = s.chan.num_hyd_locations;
  if (s.chan.num_sed_locations > slots) slots = s.chan.num_sed_locations;
  for (int j = 1; j <= count; ++j) {
    if (j <= slots && s.optim_peaks != nullptr) s.optim_peaks[j] = 0.0;
    if (j <= slots && s.optim_volumes != nullptr) s.optim_volumes[j] = 0.0;
    calib_results *c = s.calib;
    if (c == nullptr || j > c->num_locations) continue;
    if (c->location_peaks != nullptr) c->location_peaks[j] = missing_value;
    if (c->location_volumes != nullptr) c->location_volumes[j] = missing_value;
  }
}

void reset_calibration(model_state &s) {
  if (!s.calib_run) return;
  if (s.in_hyd_location_out == 1 && !s.calib_sediment) mark_missing(s, s.chan.num_hyd_locations);
  if (s.calib_sediment && s.chan_sediment_on && s.run_params.in_sed_loc_given)
    mark_missing(s, s.chan.num_sed_locations);
}

// Water on the surface at the event start; a cell of an overland lake, as the
// lake stands now (it may have taken cells in an earlier event), holds its
// lake's level above the ground. The lakes' part is kept apart as well.
void initial_surface_volume(model_state &s) {
  s.event_initial_olake = 0.0;
  if (!(s.richards_on || s.gw_simulation_on || s.soil_moist_on || s.olake_on || s.wetlands_on ||
        s.run_params.read_ov_hotstart_given || s.run_params.init_elev_head_given))
    return;
  if (s.ov_depth == nullptr) return;
  const double area = s.cell_size * s.cell_size;
  const bool lakes = s.olake_on && s.oland_lake_new != nullptr && s.ground_elev != nullptr;
  double volume = 0.0, in_lakes = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    const int k = lakes ? s.oland_lake_new[i] : 0;
    if (k >= 1 && k <= s.num_olakes)
      in_lakes += (s.olake_records[k].wse - s.ground_elev[i]) * area;
    else
      volume += s.ov_depth[i] * area;
  }
  volume += in_lakes;
  s.event_initial_olake = in_lakes;
  s.initial_ov_volume = volume;
  if (volume > surface_water_eps) {
    s.first_rain_pending = 0;
    s.event_rain_sum = volume;
  }
}

}  // namespace

void init_event(model_state &s) {
  if (!(std::fabs(s.sim_time - s.event_due_time) < s.time_eps)) return;
  s.ov_active = 1;
  soil_event_evaporation(s);
  restart_clocks(s);
  init_event_constituents(s);
  if (s.sacramento_on) init_event_sacramento(s);
  reset_cells(s);
  init_event_soil_moisture(s);
  init_event_groundwater(s);
  reset_event_totals(s);
  reset_calibration(s);
  initial_surface_volume(s);

  s.event_infiltrated_volume = 0.0;
  s.first_rain_minutes = 0.0;
  s.rain_steps = 0;
  s.precip_period_index = 1;
  if (console_lines(s)) std::printf("Initialized Arrays\n");

  if (s.sediment_control.on) init_event_sediment(s);
  if (!s.long_term && !s.zvn_on) {
    if (console_lines(s)) std::printf("simulation duration %d minutes\n", s.total_minutes);
    s.event_stop_time = s.start_date_time + s.total_minutes / 1440.0;
  }

  s.event_initial_channel = 0.0;
  if (s.chan_routing_on) init_event_channel_state(s);
  init_event_snow(s);
  s.event_initial_drain = 0.0;
  init_event_xy_boundaries(s);
  if (s.superlink_on) init_event_pipe_network(s);
  init_event_ov_boundaries(s);
}
