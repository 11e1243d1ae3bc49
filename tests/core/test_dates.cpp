// Tests of julian_date, calendar_date and msg_printf.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>

#include "core/core.h"

namespace {

struct calendar {
  int year, month, day, hour, minute;
  double seconds;
};

// Starts from a zeroed struct, so a field that calendar_date left unwritten would read as 0 and
// not as stack garbage.
calendar split(double jd) {
  calendar c{};
  calendar_date(jd, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.seconds);
  return c;
}

TEST(JulianDate, KnownDates) {
  struct row {
    int year, month, day, hour, minute;
    double seconds, expected;
  };
  // A Julian day begins at noon, so noon of 1 January 2000 is a whole number, midnight lies 0.5
  // below it and 18:00 lies 0.25 above. Second 60 of the last minute of 1999 must equal the
  // midnight that follows.
  const row rows[] = {
      {2000, 1, 1, 12, 0, 0.0, 2451545.0},      {2000, 1, 1, 0, 0, 0.0, 2451544.5},
      {2000, 3, 1, 0, 0, 0.0, 2451604.5},  // 29 February 2000 exists
      {2000, 1, 1, 18, 0, 0.0, 2451545.25},     {1999, 12, 31, 23, 59, 60.0, 2451544.5},
      {0, 0, 0, 0, 0, 0.0, relative_time_zero},
  };
  for (const row &r : rows)
    EXPECT_DOUBLE_EQ(julian_date(r.year, r.month, r.day, r.hour, r.minute, r.seconds), r.expected)
        << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute;
}

TEST(JulianDate, NineteenHundredIsNoLeapYear) {
  // 1900 divides by 100 but not by 400, so 1 March follows 28 February directly; a plain four-year
  // rule would give 2.0.
  EXPECT_DOUBLE_EQ(julian_date(1900, 3, 1, 0, 0, 0.0) - julian_date(1900, 2, 28, 0, 0, 0.0), 1.0);
}

TEST(CalendarDate, NoonAndMidnight) {
  const calendar noon = split(2451545.0);
  EXPECT_EQ(noon.year, 2000);
  EXPECT_EQ(noon.month, 1);
  EXPECT_EQ(noon.day, 1);
  EXPECT_EQ(noon.hour, 12);
  EXPECT_EQ(noon.minute, 0);
  // The seconds come back about 0.01 high. A double near 2451545 resolves about 4e-5 s, which the
  // tolerance of 1e-4 leaves room for.
  EXPECT_NEAR(noon.seconds, 0.01, 1e-4);

  const calendar midnight = split(2451544.5);
  EXPECT_EQ(midnight.day, 1);
  EXPECT_EQ(midnight.hour, 0);
  EXPECT_EQ(midnight.minute, 0);
}

TEST(CalendarDate, ValueJustShortOfTheHourRoundsUp) {
  // 1e-8 day is 0.864 ms, less than the 0.01 s added to the seconds, so the result is about
  // 13:00:00.009 and not 12:59:59.999.
  const double jd = julian_date(2010, 6, 15, 13, 0, 0.0) - 1e-8;
  const calendar c = split(jd);
  EXPECT_EQ(c.hour, 13);
  EXPECT_EQ(c.minute, 0);
  EXPECT_GE(c.seconds, 0.0);
  EXPECT_LT(c.seconds, 0.01);
}

// Round trip of whole minutes against an independent calendar: minutes
// sampled at a step that walks through every time of day, plus the first
// and last minute of every month from year 1 to 9999.
TEST(CalendarDate, InvertsJulianDateForWholeMinutes) {
  using namespace std::chrono;
  // Julian date of 1970-01-01 00:00, the day from which sys_days counts.
  constexpr double unix_epoch_jd = 2440587.5;
  const sys_days first = sys_days(year{1} / January / 1);
  const sys_days final_day = sys_days(year{9999} / December / 31);
  int failures = 0;
  auto check = [&](sys_days day, int minute_of_day) {
    const year_month_day ymd(day);
    const int y = int(ymd.year()), mo = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
    const int h = minute_of_day / 60, mi = minute_of_day % 60;
    const double jd = julian_date(y, mo, d, h, mi, 0.0);
    // For 2000-01-01 the count is 10957 days, and 10957 + 2440587.5 gives 2451544.5.
    const double expected = day.time_since_epoch().count() + unix_epoch_jd + minute_of_day / 1440.0;
    const calendar c = split(jd);
    const bool ok = std::abs(jd - expected) < 1e-6 && c.year == y && c.month == mo && c.day == d &&
                    c.hour == h && c.minute == mi;
    // Every failure is counted but only the first five are printed, so a systematic error does not
    // flood the log.
    if (!ok && ++failures <= 5)
      ADD_FAILURE() << y << "-" << mo << "-" << d << " " << h << ":" << mi << " gave " << c.year
                    << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
  };
  // 4999 shares no factor with 1440, so k % 1440 takes every minute of the day once in 1440 steps.
  constexpr long step_minutes = 4999;
  const long total = (final_day - first).count() * 1440L;
  for (long k = 0; k < total; k += step_minutes)
    check(first + days(k / 1440), static_cast<int>(k % 1440));
  for (int y = 1; y <= 9999; y++) {
    for (unsigned m = 1; m <= 12; m++) {
      const year_month_day start = year{y} / month{m} / 1;
      check(sys_days(start), 0);
      // Minute 1439 is 23:59, where a rounding slip would move the day, the month or even the
      // year.
      check(sys_days(year{y} / month{m} / last), 1439);
    }
  }
  EXPECT_EQ(failures, 0);
}

// A file may give any ints (a relative series counts its minutes past 60):
// they add up as time, with no overflow on the way.
TEST(JulianDate, FieldsBeyondTheirRangesAddUpWithoutOverflow) {
  const double base = julian_date(2000, 1, 1, 0, 0, 0.0);
  // 800000000 minutes are 4.8e10 seconds, beyond a 32-bit int, so the sum has to be formed in a
  // wider type.
  EXPECT_DOUBLE_EQ(julian_date(2000, 1, 1, 0, 800000000, 0.0), base + 800000000 / 1440.0);
  EXPECT_DOUBLE_EQ(julian_date(2000, 1, 1, 2000000000, 0, 0.0), base + 2000000000 / 24.0);
  // Only finiteness is asked here, because the extreme years have no reference value to compare
  // with.
  EXPECT_TRUE(std::isfinite(julian_date(INT_MIN, INT_MIN, INT_MAX, 0, 0, 0.0)));
  EXPECT_TRUE(std::isfinite(julian_date(INT_MAX, INT_MAX, INT_MIN, 0, 0, 0.0)));
}

TEST(MsgPrintf, PrintsUnlessSuperQuiet) {
  testing::internal::CaptureStdout();
  const int written = msg_printf("%d values %s\n", 3, "read");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "3 values read\n");
  EXPECT_EQ(written, 14);

  // The flag is global, so it is cleared again at the end; otherwise later tests that compare
  // printed text would capture nothing.
  super_quiet_flag = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(msg_printf("%d values\n", 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  super_quiet_flag = false;
}

}  // namespace
