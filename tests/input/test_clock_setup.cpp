// Tests of the simulation clock set-up: uniform rain periods and its missing
// start date, event and long-term starts with their process clocks, a lake
// that spills from the start, relative series placed at the run start, and
// the plane project run end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "input/input.h"
#include "input_test_support.h"
#include "model/model_state.h"
#include "plane_project.h"

namespace {

// Calls set_start_time on small model states and checks the clocks it leaves, then runs the whole
// program on the plane project. Clocks are Julian dates in days while time steps are in seconds,
// so a step is divided by day_s before it is added to a clock. A test fills in its flags, dates
// and events first, because start() makes the call at once and returns the console text. The two
// plane runs use no model state and judge the program by its exit status and its hydrograph file.
constexpr double day_s = 86400.0;

// Year and month are fixed, so jd(3, 12) is noon on June 3, 2004.
double jd(int day, int hour) {
  return julian_date(2004, 6, day, hour, 0, 0.0);
}

class clock_setup_test : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s = std::make_unique<model_state>();

  // The step is held in three members. A test that replaces the state must set them again, as the
  // loops over start cases do.
  void SetUp() override {
    input_fixture::SetUp();
    s->grid_time_params.timestep = 60.0;
    s->base_dt_seconds = s->dt_seconds = 60.0;
  }
  // Events starting on June 1, 3 and 5 at noon.
  void three_events() {
    s->num_events = 3;
    alloc_vector_named(&s->event_time_table, 3, "event_time_table");
    // The table is filled from index 0 while events are numbered from 1, so event 3 (June 5) sits
    // at index 2.
    for (int k = 0; k < 3; k++) s->event_time_table[k] = jd(1 + 2 * k, 12);
  }
  std::string start() {
    testing::internal::CaptureStdout();
    set_start_time(*s);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(clock_setup_test, uniform_rain_counts_its_periods_from_the_start_date) {
  s->uniform_rain = 1;
  s->cal_year = 2004;
  s->start_date_time = jd(1, 6);
  s->rain_duration = 30.0;
  s->grid_time_params.timestep = 120.0;
  s->base_dt_seconds = 120.0;
  EXPECT_EQ(start(), "");
  EXPECT_EQ(global_error.error_flag, 0);
  // 30 minutes of rain in steps of 120 s: 30 x 60 / 120 = 15.
  EXPECT_EQ(s->num_periods, 15);
  EXPECT_EQ(s->event_number, 1);
  EXPECT_EQ(s->precip_event_state, 1);
  EXPECT_EQ(s->event_active, 1);
  EXPECT_DOUBLE_EQ(s->sim_time, jd(1, 6));
  EXPECT_DOUBLE_EQ(s->sim_start_time, jd(1, 6));
  EXPECT_DOUBLE_EQ(s->ov_next_time, jd(1, 6));
  // The last overland time lies one step before the start and the next one at the start, so the
  // first overland step is due at once.
  EXPECT_DOUBLE_EQ(s->ov_last_time, jd(1, 6) - 120.0 / day_s);
  EXPECT_DOUBLE_EQ(s->dt_days, 120.0 / day_s);
  // This is 0.01 s in days: 0.01 / 86400.
  EXPECT_DOUBLE_EQ(s->time_eps, 1.1574074074074074e-7);
  EXPECT_EQ(s->keep_running, 1);
}

TEST_F(clock_setup_test, uniform_rain_without_start_date_stops) {
  s->uniform_rain = 1;
  EXPECT_EQ(start(),
            "You did not specify the starting date and time in the\n"
            "project file.  You must do this for simulations with\n"
            "uniform precipitation using the START_DATE and START_TIME\n"
            "cards.  Edit the project file.   Program terminated.\n\n");
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(clock_setup_test, event_run_starts_at_its_first_event) {
  three_events();
  s->green_ampt_on = 1;
  s->chan_routing_on = 1;
  s->superlink_on = 1;
  start();
  const double t = jd(1, 12);
  const double dt = 60.0 / day_s;
  EXPECT_DOUBLE_EQ(s->start_date_time, t);
  EXPECT_DOUBLE_EQ(s->sim_time, t);
  EXPECT_DOUBLE_EQ(s->precip_next_period_time, t);
  // Unlike uniform rain, which starts with state 1, an event run starts with state 0 and its first
  // rain period due at the start time.
  EXPECT_EQ(s->precip_event_state, 0);
  EXPECT_DOUBLE_EQ(s->inf_last_time, t);
  // Infiltration, channel and superlink clocks open at the event and fall due one step later.
  EXPECT_DOUBLE_EQ(s->inf_next_time, t + dt);
  EXPECT_DOUBLE_EQ(s->chan_last_time, t);
  EXPECT_DOUBLE_EQ(s->chan_next_time, t + dt);
  EXPECT_DOUBLE_EQ(s->superlink.superlink_last_time, t);
  EXPECT_DOUBLE_EQ(s->superlink.superlink_next_time, t + dt);
}

TEST_F(clock_setup_test, long_term_start_date_finds_its_first_event) {
  struct start_case {
    int day;
    int first_event;
  };
  // Events are at noon on June 1, 3 and 5. A start at midnight on June 4 leaves event 3 as the
  // next one, and June 1 still has event 1 ahead. June 6 is past them all and gives 4, one more
  // than the number of events.
  for (const start_case c : {start_case{4, 3}, start_case{6, 4}, start_case{1, 1}}) {
    s = std::make_unique<model_state>();
    s->grid_time_params.timestep = 60.0;
    s->base_dt_seconds = s->dt_seconds = 60.0;
    three_events();
    s->long_term = 1;
    s->hmet_year = 2004;
    s->hmet_month = 5;
    s->hmet_day = 1;
    s->hmet_end_year = 2004, s->hmet_end_month = 12, s->hmet_end_day = 31;
    s->grid_time_params.start_year = 2004;
    s->grid_time_params.start_month = 6;
    s->grid_time_params.start_day = c.day;
    start();
    SCOPED_TRACE("June " + std::to_string(c.day));
    EXPECT_EQ(s->hmet_start_mode, 1);
    EXPECT_EQ(s->start_event_number, c.first_event);
    // The number stays one below the first event, because that event has not begun.
    EXPECT_EQ(s->event_number, c.first_event - 1);
    EXPECT_DOUBLE_EQ(s->sim_time, julian_date(2004, 6, c.day, 0, 0, 0.0));
    // start_date_time keeps the start of the weather data, May 1, while sim_time takes the start
    // date of the project.
    EXPECT_DOUBLE_EQ(s->start_date_time, julian_date(2004, 5, 1, 0, 0, 0.0));
    EXPECT_EQ(s->start_yyyymmdd, 20040600 + c.day);
    // The overland clock waits for the first event: event 3 gives day 2 x 3 - 1 = 5, June 5 at
    // noon. With no event left it opens at the simulation time.
    const double ek = c.first_event <= 3 ? jd(2 * c.first_event - 1, 12) : s->sim_time;
    EXPECT_DOUBLE_EQ(s->ov_last_time, ek);
    EXPECT_DOUBLE_EQ(s->ov_next_time, ek + 60.0 / day_s);
  }
}

TEST_F(clock_setup_test, long_term_start_date_outside_the_weather_data_is_refused) {
  struct start_case {
    int month, day, hour;
    const char *message;
  };
  // The weather data run from May 1, hour 0, to June 1, hour 4. April 30 lies before them, and
  // hour 5 on June 1 is one hour too late. The last case has no message because its start falls
  // exactly on the final weather hour, which is still accepted.
  const start_case cases[] = {
      {4, 30, 0, "\nRaingage Data starts in month 4 of 2004 while hmet data starts in\n"},
      {6, 1, 5, "\nRaingage data starts on hour 5 day 1 month 6 in year 2004\n"},
      {6, 30, 23, nullptr},  // the last weather hour
  };
  for (const start_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
    global_error = error_record{};
    s = std::make_unique<model_state>();
    s->grid_time_params.timestep = 60.0;
    s->base_dt_seconds = s->dt_seconds = 60.0;
    three_events();
    s->long_term = 1;
    s->hmet_year = 2004, s->hmet_month = 5, s->hmet_day = 1, s->hmet_hour = 0;
    s->hmet_end_year = 2004, s->hmet_end_month = 6, s->hmet_end_day = 1, s->hmet_end_hour = 4;
    // The comma operators put all three assignments under the if, so the weather data are extended
    // to June 30, hour 23, for the accepted case alone.
    if (c.message == nullptr) s->hmet_end_month = 6, s->hmet_end_day = 30, s->hmet_end_hour = 23;
    s->grid_time_params.start_year = 2004;
    s->grid_time_params.start_month = c.month;
    s->grid_time_params.start_day = c.day;
    s->grid_time_params.start_hour = c.hour;
    const std::string out = start();
    if (c.message == nullptr) {
      EXPECT_EQ(global_error.error_flag, 0) << out;
      EXPECT_EQ(s->hmet_start_mode, 1);
      continue;
    }
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("Error: TOLVA failed on date check for the START_DATE"), std::string::npos)
        << out;
  }
}

TEST_F(clock_setup_test, long_term_run_waits_for_its_first_event) {
  three_events();
  s->long_term = 1;
  s->inf_redist_on = s->soil_moist_on = 1;
  s->hmet_year = 2004;
  s->hmet_month = 5;
  s->hmet_day = 20;
  s->hmet_hour = 6;
  start();
  const double t = julian_date(2004, 5, 20, 6, 0, 0.0);
  const double e1 = jd(1, 12);
  // No project start date is set here, so the run begins with the weather data, twelve days before
  // the first event.
  EXPECT_DOUBLE_EQ(s->sim_time, t);
  EXPECT_DOUBLE_EQ(s->next_hmet_time, t);
  // The previous weather hour is set one hour back, which makes the first weather record due at
  // the start itself.
  EXPECT_DOUBLE_EQ(s->last_hmet_time, t - 1.0 / 24.0);
  // Overland flow and infiltration wait for the event, while evapotranspiration runs hourly from
  // the start.
  EXPECT_DOUBLE_EQ(s->ov_next_time, e1);
  EXPECT_DOUBLE_EQ(s->inf_last_time, e1);
  EXPECT_DOUBLE_EQ(s->et_last_time, t);
  EXPECT_DOUBLE_EQ(s->et_next_time, t + 1.0 / 24.0);
  // Hour x 100 + minute: 06:00 becomes 600.
  EXPECT_EQ(s->start_hhmm, 600);
}

TEST_F(clock_setup_test, spilling_lake_routes_the_channels_from_the_start) {
  three_events();
  s->chan_routing_on = 1;
  s->base_dt_seconds = s->dt_seconds = 30.0;
  s->chan.num_lakes = 1;
  alloc_vector_named(&s->chan.initwse, 1, "initwse");
  alloc_vector_named(&s->chan.minwse, 1, "minwse");
  // The lake starts 1 m above its minimum level, so it spills at once and routing cannot wait for
  // rain.
  s->chan.initwse[1] = 101.0;
  s->chan.minwse[1] = 100.0;
  start();
  // The channel step is 60 s although the base step was lowered to 30 s, and the first channel
  // time below follows the channel step.
  EXPECT_DOUBLE_EQ(s->chan_dt_seconds, 60.0);
  EXPECT_DOUBLE_EQ(s->chan_last_time, jd(1, 12));
  EXPECT_DOUBLE_EQ(s->chan_next_time, jd(1, 12) + 60.0 / day_s);
  EXPECT_EQ(s->chan.chan_routing_active, 1);
  EXPECT_EQ(s->lake_above_min, 1);
}

// The driver shifts relative series by sim_time once the start is set: in an
// event-file run that is the first event, not the unset project start.
TEST_F(clock_setup_test, relative_series_shifted_after_the_start_begin_at_the_event) {
  tolva_test::write_file("q.ts",
                         "TOLVA_TS\nflow\nRELATIVE\n0 0 0 0 0 1.0\n0 0 0 2 0 3.0\nEND_TS\n");
  ASSERT_EQ(read_time_series_file("q.ts"), 1);
  three_events();
  start();
  // The shift has to come after start(), which is what sets sim_time to the first event.
  ts_shift_relative(s->sim_time);
  time_series *q = ts_find("flow");
  ASSERT_NE(q, nullptr);
  EXPECT_NEAR(ts_value(jd(1, 12), q), 1.0, 1e-9);
  // The entries at 0 h and 2 h move to 12:00 and 14:00 on June 1. At 13:00 the value is halfway
  // between 1.0 and 3.0, so 2.0.
  EXPECT_NEAR(ts_value(jd(1, 13), q), 2.0, 1e-6);
}

// Outlet discharges of a hydrograph file, one "minutes discharge" pair a line.
double largest_discharge(const std::string &text) {
  std::istringstream in(text);
  // Reading stops at the first text that is not a pair of numbers. An empty file gives 0, which
  // the plane tests below would reject, since they expect about 0.0139.
  double minutes = 0.0, q = 0.0, largest = 0.0;
  while (in >> minutes >> q) largest = std::max(largest, q);
  return largest;
}

class clock_plane_run_test : public tolva_test::temp_dir_test {};

TEST_F(clock_plane_run_test, plane_under_uniform_rain_drains_at_rain_rate) {
  tolva_test::write_plane_project(tolva_test::plane_cards());
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  // 20 mm/h over 25 cells of 100 m2 at equilibrium.
  EXPECT_NEAR(largest_discharge(tolva_test::read_file("run.otl")), 20e-3 / 3600.0 * 2500.0, 0.001);
}

TEST_F(clock_plane_run_test, plane_under_an_event_file_drains_at_rain_rate) {
  // The uniform rain and start cards are taken out because the event file supplies both the rain
  // and the starting time.
  std::string cards = tolva_test::plane_cards();
  for (const char *card :
       {"precip_unif", "rain_intensity", "rain_duration", "start_date", "start_time"})
    cards = tolva_test::without_card(cards, card);
  tolva_test::write_plane_project(cards + "precip_file rain.gag\n");
  tolva_test::write_file("rain.gag",
                         "EVENT \"one hour\"\nNRGAG 1\nNRPDS 2\nCOORD 25 25 g\n"
                         "RATES 2000 3 1 12 0 20.0\nRATES 2000 3 1 13 0 0.0\n");
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  // 20 mm/h over 2500 m2 is 20e-3 / 3600 x 2500 = 0.0139 m3/s. The peak matches this only if the
  // hour of rain is long enough for outflow to catch up with rainfall.
  EXPECT_NEAR(largest_discharge(tolva_test::read_file("run.otl")), 20e-3 / 3600.0 * 2500.0, 0.001);
}

}  // namespace
