// The hourly step's lake evaporation and clock, and the check that an event
// of a long-term run starts inside the hourly weather data, with the message
// of the first date field that is out.
#include <cmath>
#include <string>

#include "meteo/meteo.h"
#include "meteo_fixture.h"
#include "overland/lake_fixture.h"

namespace {

// Steps of `dt` seconds over `hours` from Julian date `start` with the
// hourly step due at the start; gives the lake's volume at the end.
double run_hours(model_state &s, double start, double dt, int hours) {
  s.dt_seconds = dt;
  s.dt_days = dt / meteo_test::day_seconds;
  s.time_eps = 0.01 / meteo_test::day_seconds;
  s.hmet_interval = 1.0 / 24.0;
  s.next_hmet_time = start;
  s.last_hmet_time = start - s.hmet_interval;
  const int steps = static_cast<int>(std::lround(hours * 3600.0 / dt));
  for (int k = 0; k < steps; k++) {
    s.sim_time = start + k * s.dt_days;
    update_hydromet(s);
  }
  return s.chan.lake_volume[1];
}

TEST(hydromet_step_test, LakesEvaporateOncePerHourWithTheHoursWeather) {
  struct run_case {
    int long_term, lakes_on;
    int hours_run;  // hourly steps expected
  } cases[] = {{1, 1, 3}, {1, 0, 0}, {0, 1, 0}};
  for (const run_case &c : cases) {
    SCOPED_TRACE(c.long_term * 10 + c.lakes_on);
    lake_test::one_lake f;
    model_state &s = *f.state;
    s.long_term = c.long_term;
    s.lakes_on = c.lakes_on;
    s.hmet_wind_speed = 3.0;
    s.hmet_rel_humidity = 50.0;
    s.hmet_air_temp = 20.0;
    f.volume[1] = f.prev[1] = 50.0;  // one cell at level 10.5, 100 m2
    const double start = 2451545.0;
    testing::internal::CaptureStdout();
    const double left = run_hours(s, start, 600.0, 3);
    testing::internal::GetCapturedStdout();
    // One hour from 100 m2 at 3 m/s, 50 % and 20 C by Harbeck's formula with
    // the tabled 23.39 hPa: 0.291 x 100^-0.05 x 3 x 11.695 = 8.110 mm/day.
    const double e = 8.110e-3 / 24.0 * 100.0;
    EXPECT_NEAR(s.lake_evap_total, c.lakes_on && c.long_term ? 3 * e : 0.0, 0.03 * e);
    EXPECT_NEAR(left, 50.0 - s.lake_evap_total, 1e-12);
    EXPECT_NEAR(f.elev[1], 10.5 - s.lake_evap_total / 100.0, 1e-12) << "the extent follows";
    EXPECT_EQ(s.hmet_call_count, c.long_term ? 3 : 0);
    if (c.long_term) {
      EXPECT_NEAR(s.next_hmet_time, start + 3.0 / 24.0, 1e-9);
      EXPECT_NEAR(s.last_hmet_time, start + 2.0 / 24.0, 1e-9);
    }
  }
}

TEST(hydromet_step_test, EventStartMustLieInsideTheWeatherData) {
  // Weather data from 2000-06-01 hour 0 to 2001-12-31 hour 23.
  struct event_start {
    int year, month, day, hour;
    int passes;
    const char *message;
  } cases[] = {
      {2001, 3, 10, 5, 1, ""},
      {2000, 6, 1, 0, 1, ""},
      {2001, 12, 31, 23, 1, ""},
      {1999, 7, 1, 0, 0,
       "\nRaingage Data starts in 1999, hydromet data doesn't start until 2000.\n"
       "Program terminating.  Check your dates.\n"},
      {2000, 5, 31, 0, 0,
       "\nRaingage Data starts in month 5 of 2000 while hmet data starts in\nmonth 6 of 2000\n"
       "Program terminating.  Check your dates.\n"},
      {2002, 1, 1, 0, 0,
       "\nRaingage Data starts in 2002, hydromet data ends in 2001.\n"
       "Program terminating.  Check your dates.\n"},
      {2001, 12, 31, 24, 0,
       "\nRaingage data starts on hour 24 day 31 month 12 in year 2001\n"
       "while the hmet data ends on hour 23 day 31 of month 12 in year 2001\n"
       "Program terminating.  Check your times and dates.\n"},
  };
  for (const event_start &c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        check_gage_hmet_dates(2000, 6, 1, 0, 2001, 12, 31, 23, c.year, c.month, c.day, c.hour),
        c.passes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  // One hour before the data on their first day.
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_gage_hmet_dates(2000, 6, 1, 5, 2001, 12, 31, 23, 2000, 6, 1, 4), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nRaingage data starts on hour 4 day 1 month 6 in year 2000\n"
            "while the hmet data begins on hour 5 day 1 of month 6 in year 2000\n"
            "Program terminating.  Check your times and dates.\n");
}

}  // namespace
