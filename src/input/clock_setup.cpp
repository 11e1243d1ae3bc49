// Simulation clock set-up before the time loop: set_start_time fixes the
// start of the run, the time step in days and the due-time tolerance, the
// first due times of the overland, hourly weather, groundwater, sub-basin,
// infiltration, evapotranspiration, channel, pipe-network and constituent
// clocks, the precipitation period clock and the loop counters.
#include "input/input.h"

#include <algorithm>

#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double due_tolerance = 1.1574074074074074e-7;  // 0.01 s in days
constexpr double hour_seconds = 3600.0;
constexpr double hour_days = 1.0 / 24.0;
constexpr double lake_chan_min_seconds = 60.0;  // channel interval while a lake spills

// Start of event k (1-based), or t when the table does not hold it.
double event_start(const model_state &s, int k, double t) {
  // Event numbers count from 1 and the table from 0, so event 1 is element 0. The fallback also
  // serves a start after the last event, where start_event_number is num_events + 1.
  if (s.event_time_table == nullptr || k < 1 || k > s.num_events) return t;
  return s.event_time_table[k - 1];
}

// sacramento_on is not counted here; that option has its own clock in start_hourly_clocks.
bool any_infiltration_model(const model_state &s) {
  return s.green_ampt_on || s.inf_redist_on || s.layered_soil_on || s.richards_on;
}

// Long-term run: the start is the first weather record, or START_DATE, which
// must lie inside the weather data; false after the date-check messages.
bool start_long_term(model_state &s) {
  // start_date_time keeps this first weather hour even when START_DATE is used; the later start
  // goes into sim_time.
  s.start_date_time = julian_date(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, 0, 0.0);
  s.start_hhmm = s.hmet_hour * 100;
  s.start_yyyymmdd = s.hmet_year * 10000 + s.hmet_month * 100 + s.hmet_day;
  const grid_time_params &g = s.grid_time_params;
  // A start year of 0 means that no START_DATE was given. hmet_start_mode is then left alone, and
  // set_start_time takes sim_time from start_date_time.
  if (g.start_year == 0) return true;
  if (!check_gage_hmet_dates(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, s.hmet_end_year,
                             s.hmet_end_month, s.hmet_end_day, s.hmet_end_hour, g.start_year,
                             g.start_month, g.start_day, g.start_hour)) {
    raise_explained("Error: TOLVA failed on date check for the START_DATE %d/%d/%d %d:%02d\n",
                    g.start_month, g.start_day, g.start_year, g.start_hour, g.start_minute);
    return false;
  }
  // Set once the date has passed the check. The flag keeps set_start_time from overwriting
  // sim_time and makes the clocks below begin with start_event_number instead of event 1.
  s.hmet_start_mode = 1;
  s.cal_year = g.start_year;
  s.cal_month = g.start_month;
  s.cal_day = g.start_day;
  s.cal_hour = g.start_hour;
  s.cal_minute = g.start_minute;
  s.cal_second = 0;
  // Hour and minute are packed into one number: 14:05 becomes 1405.
  s.start_hhmm = g.start_minute + g.start_hour * 100;
  s.start_yyyymmdd = g.start_year * 10000 + g.start_month * 100 + g.start_day;
  s.sim_time =
      julian_date(g.start_year, g.start_month, g.start_day, g.start_hour, g.start_minute, 0.0);
  // Counts the events that began before the start, which relies on a table in rising order. With
  // starts 10.0, 20.0 and 30.0 and sim_time 15.0, before ends at 1 and the first event is number
  // 2. An event that begins exactly at sim_time is not skipped.
  int before = 0;
  while (before < s.num_events && s.event_time_table != nullptr &&
         s.event_time_table[before] < s.sim_time)
    before++;
  s.start_event_number = before + 1;
  return true;
}

// The cases are laid over one another, the later one winning: first event or now, then START_DATE,
// then the host-driven event. The other clocks use ov_dt_seconds or ov_dt_days, so this one is set
// first.
void start_overland_clock(model_state &s, double t, bool waiting) {
  s.ov_dt_seconds = s.grid_time_params.timestep;
  s.ov_dt_days = s.ov_dt_seconds / seconds_per_day;
  s.ov_next_time = waiting ? event_start(s, 1, t) : t;
  s.ov_last_time = s.ov_next_time - s.ov_dt_days;
  if (s.hmet_start_mode) {
    // Here the last time, not the next, falls on the event start, so the first overland step is
    // due one step into the event.
    s.ov_last_time = event_start(s, s.start_event_number, t);
    s.ov_next_time = s.ov_last_time + s.ov_dt_days;
  }
  if (s.zvn_event_mode) {
    s.ov_next_time = t;
    s.ov_last_time = t - s.ov_dt_days;
  }
}

void start_hourly_clocks(model_state &s, double t) {
  if (s.long_term) {
    s.hmet_dt_seconds = hour_seconds;
    s.hmet_interval = hour_days;
    // The weather is due at once, at t itself, whereas the groundwater below is first due one full
    // interval later.
    s.next_hmet_time = t;
    s.last_hmet_time = t - hour_days;
  }
  if (s.gw_simulation_on) {
    // gw_time_step is the working copy. start_infiltration_clock may shorten it, while gw_timestep
    // keeps the given value.
    s.gw_time_step = s.gw_timestep;
    s.gw_interval = s.gw_timestep / seconds_per_day;
    s.gw_last_time = t;
    s.gw_next_time = t + s.gw_interval;
  }
  if (s.sacramento_on) {
    s.sac_dt_seconds = hour_seconds;
    s.sac_dt_days = hour_days;
    s.sac_next_time = t;
  }
  if (s.cgw_on) {
    s.cgw_dt_seconds = hour_seconds;
    s.cgw_dt_days = hour_days;
    // This clock counts from start_date_time instead of t; the two differ when START_DATE or a
    // host-driven event has moved sim_time.
    s.cgw_next_time = s.start_date_time;
  }
}

void start_infiltration_clock(model_state &s, double t, bool waiting) {
  if (!any_infiltration_model(s)) return;
  s.inf_dt_seconds = s.ov_dt_seconds;
  // While waiting for rain, Richards runs hourly, or at the groundwater step if that is shorter: a
  // step of 600 s gives 600 s, one of 7200 s leaves 3600 s.
  if (waiting && s.richards_on) {
    s.inf_dt_seconds = hour_seconds;
    if (s.gw_simulation_on && s.gw_time_step < s.inf_dt_seconds) s.inf_dt_seconds = s.gw_time_step;
  }
  s.inf_dt_days = s.inf_dt_seconds / seconds_per_day;
  // The other models have nothing to do before the event and start with it. Richards, and any
  // model in a run that is not waiting, starts now.
  if (waiting && !s.richards_on) {
    s.inf_last_time = event_start(s, s.hmet_start_mode ? s.start_event_number : 1, t);
  } else {
    s.inf_last_time = t;
    if (s.inf_redist_on) s.redist_call_count = 1;
  }
  s.inf_next_time = s.inf_last_time + s.inf_dt_days;
  if (s.zvn_event_mode) {
    s.inf_last_time = t;
    s.inf_next_time = t + s.dt_days;
  }
  // Without a soil-moisture account the aquifer keeps pace with the infiltration.
  if (s.gw_simulation_on && !s.soil_moist_on && s.inf_dt_seconds < s.gw_time_step) {
    // Replaces the groundwater clock that start_hourly_clocks set, so that function must run
    // first. With 600 s for groundwater and 60 s for infiltration, both now go at 60 s; a
    // groundwater step that is already shorter stays.
    s.gw_time_step = s.inf_dt_seconds;
    s.gw_interval = s.inf_dt_days;
    s.gw_last_time = t;
    s.gw_next_time = t + s.gw_interval;
  }
}

// While waiting, evapotranspiration follows the hourly weather clock; otherwise it copies the
// infiltration clock. Both must therefore be set before this call. Waiting implies a long-term
// run, so the weather values are filled in that case.
void start_et_clock(model_state &s, double t, bool waiting) {
  if (!s.soil_moist_on) return;
  if (waiting) {
    s.et_dt_seconds = s.hmet_dt_seconds;
    s.et_dt_days = s.hmet_interval;
    s.et_last_time = s.next_hmet_time;
    s.et_next_time = s.et_last_time + hour_days;
  } else {
    s.et_dt_seconds = s.inf_dt_seconds;
    s.et_dt_days = s.inf_dt_days;
    s.et_last_time = s.inf_last_time;
    s.et_next_time = s.inf_next_time;
  }
  // With START_DATE the first evapotranspiration is due at once; the step length chosen above
  // stays.
  if (s.hmet_start_mode) {
    s.et_next_time = t;
    s.et_last_time = t - s.dt_days;
  }
}

// One lake whose initial water level lies above its minimum is enough; equal levels do not count.
// Without the lake arrays the answer is no.
bool lake_starts_spilling(const model_state &s) {
  const channel_network &c = s.chan;
  if (c.initwse == nullptr || c.minwse == nullptr) return false;
  for (int k = 1; k <= c.num_lakes; k++)
    if (c.initwse[k] > c.minwse[k]) return true;
  return false;
}

void start_channel_clock(model_state &s, double t) {
  if (!s.chan_routing_on) return;
  channel_network &c = s.chan;
  s.chan_dt_seconds = s.dt_seconds;
  s.chan_dt_days = s.dt_seconds / seconds_per_day;
  // A long-term run waits for the first event unless init_channel_state has already made routing
  // active for a stream head boundary. That function clears the flag when it begins, so it has to
  // run before this one, which may set the flag as well.
  s.chan_last_time =
      s.long_term && !c.chan_routing_active ? event_start(s, 1, t) : s.start_date_time;
  s.chan_next_time = s.chan_last_time + s.chan_dt_days;
  if (s.hmet_start_mode) {
    s.chan_last_time = event_start(s, s.start_event_number, t);
    s.chan_next_time = s.chan_last_time + s.chan_dt_days;
  }
  // A spilling lake needs routing from t on, whatever event the clock was waiting for. The step is
  // at least 60 s: 10 s is raised to 60 s, 300 s stays.
  if (lake_starts_spilling(s)) {
    s.chan_dt_seconds = std::max(s.dt_seconds, lake_chan_min_seconds);
    s.chan_dt_days = s.chan_dt_seconds / seconds_per_day;
    s.chan_last_time = t;
    s.chan_next_time = t + s.chan_dt_days;
    c.chan_routing_active = 1;
    s.lake_above_min = 1;
  }
  if (s.zvn_event_mode) {
    s.chan_last_time = t;
    s.chan_next_time = t + s.dt_days;
    c.chan_routing_active = 1;
  }
}

// The pipe network runs at the overland step. In a long-term run it starts at t if exfil_flag is
// set or if leaky pipes meet a simulated aquifer; otherwise it waits for its first event.
void start_pipe_clock(model_state &s, double t) {
  if (!s.superlink_on) return;
  superlink_network &net = s.superlink;
  net.superlink_interval = s.ov_dt_days;
  if (!s.long_term)
    net.superlink_last_time = t;
  else if (s.exfil_flag || (net.leaky_pipes && s.gw_simulation_on))
    net.superlink_last_time = t;
  else
    net.superlink_last_time = event_start(s, s.hmet_start_mode ? s.start_event_number : 1, t);
  net.superlink_next_time = net.superlink_last_time + net.superlink_interval;
}

}  // namespace

void set_start_time(model_state &s) {
  if (s.long_term) {
    // A refused START_DATE ends the set-up here, before any clock or counter is set.
    if (!start_long_term(s)) return;
  } else if (!s.uniform_rain) {
    // A gauge or radar run starts with its first event, and so does its date.
    s.start_date_time = event_start(s, 1, s.start_date_time);
    int year, month, day, hour, minute;
    double seconds;
    // Half a second on, so that a date a hair short of its minute keeps it.
    calendar_date(s.start_date_time + 0.5 / 86400.0, &year, &month, &day, &hour, &minute, &seconds);
    s.start_yyyymmdd = year * 10000 + month * 100 + day;
    s.start_hhmm = hour * 100 + minute;
  }
  s.q_out = 0.0;
  s.event_end = 0;
  s.event_active = 0;
  s.event_q_volume = 0.0;
  s.event_rain_volume = 0.0;
  s.event_peak_q = 0.0;
  s.infil_volume_total = 0.0;
  // dt_days must be ready before the clocks are started, as several of them use it for their last
  // or next time.
  s.dt_days = s.base_dt_seconds / seconds_per_day;
  s.time_eps = due_tolerance;
  if (!s.hmet_start_mode) s.sim_time = s.start_date_time;
  // A host-driven run starts at an event from the table, and this overrides the start chosen
  // above.
  if (s.zvn_on) s.sim_time = event_start(s, s.zvn_event_mode ? s.zvn_event_number : 1, s.sim_time);
  const double t = s.sim_time;
  // Waiting for the first event: nothing on the surface and no seepage yet.
  const bool waiting = s.long_term && !s.exfil_flag && !s.ov_active;
  // The order of these four calls matters: infiltration reads the overland and groundwater steps,
  // and evapotranspiration reads the weather and infiltration clocks.
  start_overland_clock(s, t, waiting);
  start_hourly_clocks(s, t);
  start_infiltration_clock(s, t, waiting);
  start_et_clock(s, t, waiting);

  // Uniform rain is a single event that is under way from the first step, so it is marked active
  // here instead of waiting for the event table.
  if (s.uniform_rain) {
    s.uniform_step_count = 1;
    s.event_number = 1;
    s.precip_event_state = 1;
    s.event_active = 1;
    // rain_duration is in minutes and the count is cut down to whole steps: 30 minutes at 7 s
    // gives 1800 / 7 = 257. A zero step gives no periods instead of a division by zero.
    s.num_periods =
        s.ov_dt_seconds > 0.0 ? static_cast<int>(s.rain_duration * 60.0 / s.ov_dt_seconds) : 0;
    s.precip_next_period_time = t;
  } else {
    int first = s.zvn_event_mode ? s.zvn_event_number : 1;
    if (s.hmet_start_mode) {
      first = s.start_event_number;
      // The event number is left one short of the event to come, since that event has not begun
      // yet.
      s.event_number = s.start_event_number - 1;
    }
    s.precip_next_period_time = event_start(s, first, t);
    s.precip_event_state = 0;
  }
  s.event_finished = 0;
  // A missing date returns before the channel, pipe and constituent clocks are started and before
  // keep_running is set.
  if (s.uniform_rain && s.cal_year == 0) {
    raise_explained(
        "You did not specify the starting date and time in the\n"
        "project file.  You must do this for simulations with\n"
        "uniform precipitation using the START_DATE and START_TIME\n"
        "cards.  Edit the project file.   Program terminated.\n");
    return;
  }
  start_channel_clock(s, t);
  start_pipe_clock(s, t);
  start_constituent_clocks(s, t);
  s.event_step_count = 0;
  s.chan_route_count = 0;
  s.step_count = 0;
  s.keep_running = 1;
  s.loop_iteration = 0;
  s.precip_convert = 0;
  s.sim_start_time = s.sim_time;
}
