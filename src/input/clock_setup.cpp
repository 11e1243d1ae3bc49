// Precipitation, hourly weather and clock set-up: setup_precip_input (not
// built yet: it leaves the model state as it is) and set_start_time, which
// starts the model clock, the process clocks of the overland flow,
// infiltration, hourly weather, groundwater, evapotranspiration, channels and
// pipes, the precipitation period clock and the loop counters.
#include "input/input.h"

#include <cstdio>

#include "core/model_state.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double due_tolerance = 1.1574074074074074e-7;  // 0.01 s in days
constexpr double hour_seconds = 3600.0;

// Start of event k (1-based), or t when the table does not hold it.
double event_start(const model_state &s, int k, double t) {
  if (s.event_time_table == nullptr || k < 1 || k > s.num_events) return t;
  return s.event_time_table[k - 1];
}

void start_infiltration_clock(model_state &s, double t, bool waiting) {
  if (!s.green_ampt_on && !s.inf_redist_on && !s.layered_soil_on && !s.richards_on) return;
  s.inf_dt_seconds = s.ov_dt_seconds;
  if (waiting && s.richards_on) {
    s.inf_dt_seconds = hour_seconds;
    if (s.gw_simulation_on && s.gw_time_step < s.inf_dt_seconds) s.inf_dt_seconds = s.gw_time_step;
  }
  s.inf_dt_days = s.inf_dt_seconds / seconds_per_day;
  s.inf_last_time = waiting && !s.richards_on ? event_start(s, 1, t) : t;
  s.inf_next_time = s.inf_last_time + s.inf_dt_days;
  if (s.zvn_event_mode) {
    s.inf_last_time = t;
    s.inf_next_time = t + s.dt_days;
  }
}

void start_process_clocks(model_state &s, double t) {
  const bool waiting = s.long_term && !s.ov_active;
  s.ov_dt_seconds = s.grid_time_params.timestep;
  s.ov_dt_days = s.ov_dt_seconds / seconds_per_day;
  s.ov_next_time = waiting ? event_start(s, 1, t) : t;
  s.ov_last_time = s.ov_next_time - s.ov_dt_days;
  if (s.long_term) {
    s.hmet_dt_seconds = hour_seconds;
    s.hmet_interval = 1.0 / 24.0;
    s.next_hmet_time = t;
  }
  if (s.gw_simulation_on) {
    s.gw_time_step = s.gw_timestep;
    s.gw_interval = s.gw_timestep / seconds_per_day;
    s.gw_next_time = t + s.gw_interval;
  }
  start_infiltration_clock(s, t, waiting);
  if (s.soil_moist_on) {
    s.et_dt_seconds = waiting ? s.hmet_dt_seconds : s.inf_dt_seconds;
    s.et_dt_days = waiting ? s.hmet_interval : s.inf_dt_days;
    s.et_last_time = waiting ? s.next_hmet_time : s.inf_last_time;
    s.et_next_time = waiting ? s.et_last_time + 1.0 / 24.0 : s.inf_next_time;
  }
}

void start_channel_and_pipe_clocks(model_state &s, double t) {
  if (s.chan_routing_on) {
    s.chan_dt_seconds = s.dt_seconds;
    s.chan_dt_days = s.dt_seconds / seconds_per_day;
    s.chan_last_time =
        s.long_term && !s.chan.chan_routing_active ? event_start(s, 1, t) : s.start_date_time;
    s.chan_next_time = s.chan_last_time + s.chan_dt_days;
  }
  if (s.superlink_on) {
    s.pipe_dt_seconds = s.ov_dt_seconds;
    s.pipe_dt_days = s.ov_dt_days;
    s.pipe_last_time = s.long_term ? event_start(s, 1, t) : t;
    s.pipe_next_time = s.pipe_last_time + s.pipe_dt_days;
  }
}

}  // namespace

void setup_precip_input(model_state &) {}

void set_start_time(model_state &s) {
  if (!s.long_term && !s.uniform_rain) s.start_date_time = event_start(s, 1, s.start_date_time);
  s.q_out = 0.0;
  s.event_end = 0;
  s.event_active = 0;
  s.dt_days = s.base_dt_seconds / seconds_per_day;
  s.time_eps = due_tolerance;
  if (!s.hmet_start_mode) s.sim_time = s.start_date_time;
  if (s.zvn_on) s.sim_time = event_start(s, s.zvn_event_mode ? s.zvn_event_number : 1, s.sim_time);
  const double t = s.sim_time;
  start_process_clocks(s, t);

  if (s.uniform_rain) {
    s.uniform_step_count = 1;
    s.event_number = 1;
    s.precip_event_state = 1;
    s.event_active = 1;
    s.num_periods =
        s.ov_dt_seconds > 0.0 ? static_cast<int>(s.rain_duration * 60.0 / s.ov_dt_seconds) : 0;
    s.precip_next_period_time = t;
  } else {
    s.precip_next_period_time = event_start(s, s.zvn_event_mode ? s.zvn_event_number : 1, t);
    s.precip_event_state = 0;
  }
  s.event_finished = 0;
  if (s.uniform_rain && s.cal_year == 0) {
    raise_explained(
        "You did not specify the starting date and time in the\n"
        "project file.  You must do this for simulations with\n"
        "uniform precipitation using the START_DATE and START_TIME\n"
        "cards.  Edit the project file.   Program terminated.\n");
    return;
  }
  start_channel_and_pipe_clocks(s, t);
  s.event_step_count = 0;
  s.chan_route_count = 0;
  s.step_count = 0;
  s.keep_running = 1;
  s.loop_iteration = 0;
  s.precip_convert = 0;
  s.sim_start_time = s.sim_time;
}
