// The clock and run-end steps: model time from the step count, calendar
// fields and day of year, the end of a single-event run, the "end_time" card,
// the recession test of long-term runs and the clocks moved to the next event.
#include <memory>
#include <string>

#include "driver/driver.h"
#include "model/model_state.h"
#include "test_support.h"

namespace {

constexpr double start_jd = 2451605.0;  // 2000-03-01 12:00

std::unique_ptr<model_state> make_state(double dt_seconds) {
  auto s = std::make_unique<model_state>();
  s->dt_seconds = dt_seconds;
  s->dt_days = dt_seconds / 86400.0;
  s->sim_time = start_jd;
  s->sim_start_time = start_jd;
  s->keep_running = 1;
  return s;
}

// Passes of the loop until keep_running clears; counts the passes whose end
// test raised event_end (the pass that sends analyzer event 4).
int run_passes(model_state &s, int limit, int *event_ends) {
  int passes = 0;
  *event_ends = 0;
  do {
    advance_time(s);
    check_run_end(s);
    if (s.event_end) ++*event_ends;
    s.event_end = 0;  // the map exchange takes the flag
    s.event_finished = 0;
    ++passes;
  } while (s.keep_running && passes < limit);
  return passes;
}

TEST(clock_test, TimeComesFromTheStepCount) {
  auto s = make_state(30.0);
  advance_time(*s);
  EXPECT_EQ(s->loop_iteration, 1);
  EXPECT_EQ(s->step_count, 0);
  EXPECT_DOUBLE_EQ(s->sim_time, start_jd);
  advance_time(*s);
  EXPECT_EQ(s->step_count, 1);
  EXPECT_EQ(s->event_step_count, 1);
  EXPECT_EQ(s->chan_route_count, 1);
  EXPECT_DOUBLE_EQ(s->sim_time, start_jd + 30.0 / 86400.0);
  for (int pass = 3; pass <= 121; ++pass) advance_time(*s);
  EXPECT_DOUBLE_EQ(s->elapsed_minutes, 60.0);
  EXPECT_EQ(s->sim_time, 120 * s->dt_days + start_jd);
  EXPECT_EQ(s->cal_hour, 13);
  EXPECT_EQ(s->cal_minute, 0);
}

TEST(clock_test, CalendarFieldsAndDayOfYear) {
  struct day_case {
    int year, month, day, hour, minute, second;
    int day_of_year;
  };
  for (const day_case c :
       {day_case{2000, 3, 1, 0, 0, 0, 61}, day_case{2001, 3, 1, 0, 0, 0, 60},
        day_case{1900, 3, 1, 0, 0, 0, 61}, day_case{2100, 3, 1, 0, 0, 0, 61},
        day_case{2003, 1, 17, 6, 30, 0, 17}, day_case{2003, 12, 31, 23, 59, 30, 365}}) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    auto s = make_state(30.0);
    s->sim_time = julian_date(c.year, c.month, c.day, c.hour, c.minute, c.second);
    advance_time(*s);
    EXPECT_EQ(s->cal_year, c.year);
    EXPECT_EQ(s->cal_month, c.month);
    EXPECT_EQ(s->cal_day, c.day);
    EXPECT_EQ(s->cal_hour, c.hour);
    EXPECT_EQ(s->cal_minute, c.minute);
    EXPECT_EQ(s->cal_second, c.second);
    EXPECT_EQ(s->day_of_year, c.day_of_year);
  }
}

TEST(clock_test, SingleEventRunEndsAtItsStopTime) {
  struct stop_case {
    double dt_seconds;
    int minutes;
    int steps;  // steps after the first pass
  };
  for (const stop_case c :
       {stop_case{30.0, 120, 240}, stop_case{60.0, 120, 120}, stop_case{7.0, 1, 9}}) {
    SCOPED_TRACE(c.dt_seconds);
    auto s = make_state(c.dt_seconds);
    s->event_active = 1;
    s->event_stop_time = start_jd + c.minutes / 1440.0;
    int event_ends = 0;
    const int passes = run_passes(*s, 100000, &event_ends);
    EXPECT_EQ(passes, c.steps + 1);
    EXPECT_EQ(s->step_count, c.steps);
    EXPECT_GE(s->sim_time, s->event_stop_time);
    EXPECT_EQ(event_ends, 1);
    EXPECT_EQ(s->keep_running, 0);
    EXPECT_EQ(s->event_active, 0);
  }
}

// The end time ends the run in the first pass after it; it closes the event
// in progress, but between the events of a long-term run there is none to
// close (the last one has been closed and summarised already).
TEST(clock_test, EndTimeEndsTheRunBeforeTheStopTime) {
  for (const bool in_event : {true, false}) {
    SCOPED_TRACE(in_event ? "during an event" : "between events");
    auto s = make_state(60.0);
    s->event_stop_time = start_jd + 1.0;
    s->end_time_given = 1;
    s->end_time_jd = start_jd + 10.5 / 1440.0;
    s->long_term = 1;
    s->event_number = 1;
    s->events_finished = in_event ? 0 : 1;
    int event_ends = 0;
    run_passes(*s, 100000, &event_ends);
    EXPECT_EQ(s->step_count, 11);  // the first pass after 10.5 minutes
    EXPECT_EQ(s->keep_running, 0);
    EXPECT_EQ(event_ends, in_event ? 1 : 0);
  }
}

// A long-term run's last event, dry at its start, that peaked above the cutoff
// and now runs below it, with `share` of its rain still on the surface.
std::unique_ptr<model_state> receding_state(double share) {
  auto s = make_state(60.0);
  s->long_term = 1;
  s->event_active = 1;
  s->precip_event_state = 3;
  s->event_number = s->num_events = 1;
  s->event_min_q = 0.1;
  s->event_peak_q = 2.0;
  s->q_out = 0.05;
  s->event_rain_volume = 1000.0;
  s->num_cells = 4;
  s->cell_size = 10.0;
  alloc_vector_named(&s->ov_depth, 4, "ov_depth");
  for (int i = 1; i <= 4; ++i) s->ov_depth[i] = share * 1000.0 / 400.0;
  return s;
}

TEST(clock_test, LongTermRunGoesOnWhileTheSurfaceDrains) {
  struct drain_case {
    double share;
    bool ends;
  };
  for (const drain_case c : {drain_case{0.05, false}, drain_case{0.2, false},
                             drain_case{0.049, true}, drain_case{0.0, true}}) {
    SCOPED_TRACE(c.share);
    auto s = receding_state(c.share);
    testing::internal::CaptureStdout();
    check_run_end(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(s->event_surface_left, c.share * 1000.0, 1e-9);
    EXPECT_EQ(s->keep_running, c.ends ? 0 : 1);
    EXPECT_EQ(s->event_end, c.ends ? 1 : 0);
    EXPECT_EQ(s->event_active, c.ends ? 0 : 1);
    EXPECT_EQ(out, c.ends ? "simulation ended normally; end of data for last event reached\n" : "");
  }
}

TEST(clock_test, LongTermRunWaitsForChannelsAboveTheCutoff) {
  auto s = receding_state(0.0);
  s->event_peak_q = 0.0;  // the outlet never reached the cutoff
  s->chan_routing_on = 1;
  s->chan.links = 1;
  alloc_ivector_named(&s->chan.nx, 1, "nx");
  s->chan.nx[1] = 3;
  s->chan.qp = alloc_matrix(3, 1);
  fill_matrix(s->chan.qp, 3, 1, 0.0);
  s->chan.qp[2][1] = 0.5;
  check_run_end(*s);
  EXPECT_EQ(s->keep_running, 1);
  EXPECT_EQ(s->event_end, 0);

  s->chan.qp[2][1] = 0.05;
  testing::internal::CaptureStdout();
  check_run_end(*s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "simulation ended normally; peak flow after last event fell below cutoff value.\n");
  EXPECT_EQ(s->keep_running, 0);
  EXPECT_EQ(s->event_end, 1);
}

TEST(clock_test, WaterTableRunEndsWhenTheWeatherDataEnd) {
  auto s = receding_state(0.5);
  s->water_table_on = 1;
  s->q_out = 5.0;
  check_run_end(*s);
  EXPECT_EQ(s->keep_running, 1);
  EXPECT_EQ(s->event_end, 0);
  s->next_hmet_time = -10.0;
  check_run_end(*s);
  EXPECT_EQ(s->keep_running, 0);
  EXPECT_EQ(s->event_end, 1);
  EXPECT_EQ(s->event_finished, 1);
}

// An event that is not the last ends: the overland clock waits for the next
// event's start; the last event has no next start and leaves the clocks.
TEST(clock_test, EventEndMovesClocksToTheNextEventOnly) {
  const double starts[] = {start_jd, start_jd + 3.0};
  for (int number = 1; number <= 2; ++number) {
    SCOPED_TRACE(number);
    auto s = receding_state(0.0);
    s->num_events = 2;
    s->event_number = number;
    s->ov_dt_days = 60.0 / 86400.0;
    s->ov_next_time = 7.0;
    s->chan_routing_on = 1;
    s->chan_next_time = 7.0;
    // Exactly the two entries, so a read past the table shows under the sanitizer.
    auto table = std::make_unique<double[]>(2);
    table[0] = starts[0];
    table[1] = starts[1];
    s->event_time_table = table.get();
    check_run_end(*s);
    s->event_time_table = nullptr;
    EXPECT_EQ(s->event_end, 1);
    EXPECT_EQ(s->keep_running, number == 1 ? 1 : 0);
    EXPECT_DOUBLE_EQ(s->ov_next_time, number == 1 ? starts[1] : 7.0);
    EXPECT_DOUBLE_EQ(s->chan_next_time, number == 1 ? starts[1] : 7.0);
    if (number == 1) {
      EXPECT_DOUBLE_EQ(s->ov_last_time, starts[1] - s->ov_dt_days);
    }
  }
}

// While a lake on a link stands above its lowest level (the flag the channel
// step raises), the clocks are not moved to the next event: the lake keeps
// draining between events.
TEST(clock_test, HighChannelLakeKeepsTheClocksRunning) {
  auto s = receding_state(0.0);
  s->num_events = 2;
  s->event_number = 1;
  s->ov_dt_days = 60.0 / 86400.0;
  s->ov_next_time = 7.0;
  s->chan_routing_on = 1;
  s->chan_next_time = 7.0;
  s->lake_above_min = 1;
  auto table = std::make_unique<double[]>(2);
  table[0] = start_jd;
  table[1] = start_jd + 3.0;
  s->event_time_table = table.get();
  check_run_end(*s);
  s->event_time_table = nullptr;
  EXPECT_EQ(s->event_end, 1);
  EXPECT_DOUBLE_EQ(s->ov_next_time, 7.0);
  EXPECT_DOUBLE_EQ(s->chan_next_time, 7.0);
}

}  // namespace
