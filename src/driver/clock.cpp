// Clock and run-end steps of the time loop: advance_time moves the model time
// one step on and splits it into calendar fields; check_run_end decides when
// an event and the run are over and moves the process clocks to the next
// event. Also the program-wide days_per_month table.
#include "driver/driver.h"

#include <cstdio>

#include "calibration/calibration.h"
#include "model/model_state.h"
#include "transport/transport.h"

int days_per_month[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

constexpr int event_end_code = 4;            // analyzer event: an event has finished
constexpr double hmet_data_ended = -10.0;    // next_hmet_time once the weather data ran out
constexpr double surface_left_share = 0.05;  // share of the event rain still draining

bool console_lines(const model_state &s) {
  return !s.super_quiet && s.optimiser_mode != 1;
}

void end_event(model_state &s) {
  s.event_active = 0;
  s.event_end = 1;
  s.event_finished = 1;
}

bool chan_node_above(const model_state &s, double q) {
  const channel_network &c = s.chan;
  if (c.qp == nullptr || c.nx == nullptr) return false;
  for (int link = 1; link <= c.links; ++link)
    for (int node = 1; node <= c.nx[link]; ++node)
      if (c.qp[node][link] > q) return true;
  return false;
}

double surface_volume(const model_state &s) {
  if (s.ov_depth == nullptr) return 0.0;
  double v = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) v += s.ov_depth[i] * s.cell_size * s.cell_size;
  return v;
}

// The processes wait for the start of the next event (variant_a: the event
// never reached the minimum discharge).
void move_clocks(model_state &s, bool variant_a) {
  if (s.richards_on || s.gw_simulation_on || s.ov_point_source_on || s.inf_redist_on) return;
  if (s.lake_above_min) return;
  // The last event has no next start in the table.
  if (s.event_time_table == nullptr || s.event_number < 0 || s.event_number >= s.num_events) return;
  const double t = s.event_time_table[s.event_number];
  s.ov_next_time = t;
  s.ov_last_time = t - s.ov_dt_days;
  if (s.chan_routing_on) {
    s.chan_next_time = t;
    if (variant_a) s.gw_first_call = 0;
  }
  move_constituent_clocks(s, t, variant_a);
}

// Recession test of a long-term or host-driven run; false when the event goes
// on with water still to drain.
void recession_test(model_state &s) {
  const bool last_event = s.event_number == s.num_events;
  if (s.q_out < s.event_min_q + s.event_q_offset) {
    if (last_event) s.event_surface_left = surface_volume(s);
    if (last_event && s.event_rain_volume > 0.0 &&
        s.event_surface_left - s.initial_ov_volume >= surface_left_share * s.event_rain_volume &&
        !s.water_table_on && !s.sacramento_on) {
      s.keep_running = 1;
      return;
    }
    const bool never_reached = s.event_min_q > s.event_peak_q;
    if (never_reached && s.chan_routing_on && chan_node_above(s, s.event_min_q)) {
      s.keep_running = 1;
      return;
    }
    end_event(s);
    if (last_event) {
      s.keep_running = 0;
      if (console_lines(s)) {
        if (never_reached)
          std::printf(
              "simulation ended normally; peak flow after last event fell below cutoff value.\n");
        else
          std::printf("simulation ended normally; end of data for last event reached\n");
      }
    }
    move_clocks(s, never_reached);
    return;
  }
  if (last_event && s.next_hmet_time == hmet_data_ended && (s.water_table_on || s.sacramento_on)) {
    end_event(s);
    s.keep_running = 0;
  }
}

}  // namespace

void advance_time(model_state &s) {
  if (s.loop_iteration > 0) {
    s.step_count += 1;
    s.event_step_count += 1;
    s.chan_route_count += 1;
    // From the step count, so that no rounding builds up over the run.
    s.sim_time = s.step_count * s.dt_days + s.sim_start_time;
    s.elapsed_minutes = s.step_count * s.dt_seconds / 60.0;
  }
  s.loop_iteration += 1;
  calendar_date(s.sim_time, &s.cal_year, &s.cal_month, &s.cal_day, &s.cal_hour, &s.cal_minute,
                &s.cal_seconds);
  s.cal_second = static_cast<int>(s.cal_seconds);
  // Every fourth year is a leap year here, centuries included.
  days_per_month[2] = s.cal_year % 4 == 0 ? 29 : 28;
  s.day_of_year = s.cal_day;
  for (int m = 1; m < s.cal_month && m <= 12; ++m) s.day_of_year += days_per_month[m];
}

void check_run_end(model_state &s) {
  // A caller that only needs the set-up and the first steps (a fuzz harness)
  // ends the run early, as if its end time had come: after so many steps or
  // so much model time, whichever comes first.
  const int limit = global_run_control.step_limit;
  const double time_limit = global_run_control.time_limit;
  const bool limited = (limit > 0 && s.step_count >= limit) ||
                       (time_limit > 0.0 && s.step_count * s.dt_seconds >= time_limit);
  if (limited || (s.end_time_given && s.sim_time > s.end_time_jd)) {
    // Between the events of a long-term run the last event has been closed
    // and summarised already; closing it again would print it a second time
    // with the water of the time between events and no balance.
    if (!s.long_term || s.events_finished < s.event_number) end_event(s);
    s.keep_running = 0;
    return;
  }
  if (!s.long_term && !s.zvn_on && s.sim_time >= s.event_stop_time) {
    s.keep_running = 0;
    end_event(s);
  }
  if ((s.long_term || s.zvn_on) && s.event_active &&
      (s.precip_event_state == 0 || s.precip_event_state == 3))
    recession_test(s);
  if (s.event_end) run_analyzers(s, event_end_code);
}
