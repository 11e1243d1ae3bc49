// Julian dates and the console print: julian_date turns a calendar date and
// time into an astronomical Julian date (the day starts at noon) and
// calendar_date turns one back; msg_printf prints unless super_quiet_flag is
// set.
#include "core/core.h"

#include <cstdarg>
#include <cstdio>

bool super_quiet_flag = false;

namespace {

constexpr int march_day_base = 1721119;                // day number offset of the day formulas
constexpr double seconds_per_day = 86400.0;            // s
constexpr double half_day_seconds = 43200.0;           // s, noon
constexpr double split_guard = 1.1574074074074074e-7;  // 0.01 s in days

}  // namespace

// Day-number formulas of ACM Algorithm 199; integer divisions truncate toward zero.
// The fields may be any ints a file gave (a relative series counts minutes
// past 60): the arithmetic is done wide enough for all of them.
double julian_date(int year, int month, int day, int hour, int minute, double seconds) {
  double s = minute * 60.0 + hour * 3600.0 + seconds;
  long long y = year;
  long long m;
  if (month > 2) {
    m = month - 3LL;
  } else {
    m = month + 9LL;
    y = y - 1;
  }
  const long long c = y / 100;
  const long long ya = y - 100 * c;
  long long n = (146097LL * c) / 4 + (1461LL * ya) / 4 + (153LL * m + 2) / 5 + day + march_day_base;
  // Before noon the time belongs to the Julian day that began the noon before.
  if (s < half_day_seconds) {
    n = n - 1;
    s = s + half_day_seconds;
  } else {
    s = s - half_day_seconds;
  }
  return static_cast<double>(n) + s / 3600.0 / 24.0;
}

void calendar_date(double jd, int *year, int *month, int *day, int *hour, int *minute,
                   double *seconds) {
  // A value a hair short of a whole second must not split into 59.99 s.
  const double x = jd + split_guard;
  long n = static_cast<long>(x);
  double f = x - static_cast<double>(n);
  if (f >= 0.5) {
    n = n + 1;
    f = f - 0.5;
  } else {
    f = f + 0.5;
  }
  long k = 4 * (n - march_day_base);
  const long c = (k - 1) / 146097;
  k = k - 146097 * c;
  long d = (k - 1) / 4;
  const long ya = (4 * d + 3) / 1461;
  d = (4 * d - 1461 * ya + 7) / 4;
  const long m = (5 * d - 3) / 153;
  *day = static_cast<int>((5 * d - 153 * m + 2) / 5);
  int y = static_cast<int>(100 * c + ya);
  if (m >= 10) {
    *month = static_cast<int>(m - 9);
    y = y + 1;
  } else {
    *month = static_cast<int>(m + 3);
  }
  *year = y;
  const double t = f * seconds_per_day;  // s since midnight
  *hour = static_cast<int>(t / 3600.0);
  const double r = t - 3600.0 * *hour;
  *minute = static_cast<int>(r / 60.0);
  *seconds = r - 60.0 * *minute;
}

int msg_printf(const char *format, ...) {
  if (super_quiet_flag) return 0;
  va_list args;
  va_start(args, format);
  const int written = std::vprintf(format, args);
  va_end(args);
  return written;
}
