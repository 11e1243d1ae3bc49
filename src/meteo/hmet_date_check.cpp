// The check that a precipitation event of a long-term run starts inside the
// hourly weather data, with the message of the first date field that is out.
// Exports: check_gage_hmet_dates.
#include "meteo/meteo.h"

#include <cstdio>

namespace {

// Tests whether an event's start lies between the first and last weather hour, both ends included.
// Dates are compared field by field from year down to hour, and the first field that differs
// settles the order and also picks how detailed the printed message is. The start bound is tested
// before the end bound, and a failure prints two messages and returns 0.
struct date_hour {
  long year, month, day, hour;
};

// Field at which a and b first differ: 0 year .. 3 hour, -1 when equal;
// *a_earlier tells the order there.
int first_difference(const date_hour &a, const date_hour &b, bool *a_earlier) {
  // Coarsest field first, so later fields count only when the earlier ones tie: 2008-05-31 against
  // 2008-06-01 stops at i = 1 with 5 < 6, and the days 31 and 1 are never compared. Fields are
  // plain numbers, so hour 24 of one day ranks before hour 0 of the next.
  const long fa[] = {a.year, a.month, a.day, a.hour};
  const long fb[] = {b.year, b.month, b.day, b.hour};
  for (int i = 0; i < 4; i++) {
    if (fa[i] != fb[i]) {
      *a_earlier = fa[i] < fb[i];
      return i;
    }
  }
  // *a_earlier is not written here, so callers must check for a field >= 0 before using it.
  return -1;
}

void print_before_start(int field, const date_hour &r, const date_hour &a) {
  switch (field) {
    case 0:
      echo_printf("\nRaingage Data starts in %ld, hydromet data doesn't start until %ld.\n", r.year,
                  a.year);
      break;
    case 1:
      echo_printf(
          "\nRaingage Data starts in month %ld of %ld while hmet data starts in\n"
          "month %ld of %ld\n",
          r.month, r.year, a.month, a.year);
      break;
    case 2:
      echo_printf(
          "\nRaingage data starts on day %ld of month %ld in year %ld\n"
          "while the hmet data begins on day %ld of month %ld in year %ld\n",
          r.day, r.month, r.year, a.day, a.month, a.year);
      break;
    // Field 3, the hour. A field of -1 would land here too, so the caller calls only when the
    // dates differ.
    default:
      echo_printf(
          "\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n"
          "while the hmet data begins on hour %ld day %ld of month %ld in year %ld\n",
          r.hour, r.day, r.month, r.year, a.hour, a.day, a.month, a.year);
      break;
  }
}

void print_after_end(int field, const date_hour &r, const date_hour &e) {
  switch (field) {
    case 0:
      echo_printf("\nRaingage Data starts in %ld, hydromet data ends in %ld.\n", r.year, e.year);
      break;
    case 1:
      echo_printf(
          "\nRaingage Data starts in month %ld of %ld while hmet data ends in\n"
          "month %ld of %ld\n",
          r.month, r.year, e.month, e.year);
      break;
    case 2:
      echo_printf(
          "\nRaingage data starts on day %ld of month %ld in year %ld\n"
          "while the hmet data ends on day %ld of month %ld in year %ld\n",
          r.day, r.month, r.year, e.day, e.month, e.year);
      break;
    default:
      echo_printf(
          "\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n"
          "while the hmet data ends on hour %ld day %ld of month %ld in year %ld\n",
          r.hour, r.day, r.month, r.year, e.hour, e.day, e.month, e.year);
      break;
  }
}

void print_closing(int field) {
  echo_printf(field == 3 ? "Program terminating.  Check your times and dates.\n"
                         : "Program terminating.  Check your dates.\n");
}

}  // namespace

int check_gage_hmet_dates(int hmet_year, int hmet_month, int hmet_day, int hmet_hour, int end_year,
                          int end_month, int end_day, int end_hour, int event_year, int event_month,
                          int event_day, int event_hour) {
  const date_hour a{hmet_year, hmet_month, hmet_day, hmet_hour};
  const date_hour e{end_year, end_month, end_day, end_hour};
  const date_hour r{event_year, event_month, event_day, event_hour};
  bool r_earlier = false;
  int field = first_difference(r, a, &r_earlier);
  // Equal dates give -1 and pass, so an event may start in the very first weather hour.
  if (field >= 0 && r_earlier) {
    print_before_start(field, r, a);
    print_closing(field);
    return 0;
  }
  field = first_difference(r, e, &r_earlier);
  // r_earlier was rewritten by the second comparison. With an end of 2008-05-31 hour 23, a start
  // at 2008-06-01 hour 0 gives field 1 and the month message.
  if (field >= 0 && !r_earlier) {
    print_after_end(field, r, e);
    print_closing(field);
    return 0;
  }
  // Only the event's start has been tested; its duration plays no part.
  return 1;
}
