// The check that an event of a long-term run starts inside the hourly
// weather data, with the message of the first date field that is out.
#include <string>

#include "meteo/meteo.h"
#include "meteo_fixture.h"

namespace {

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
