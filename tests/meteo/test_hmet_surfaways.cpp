// NCDC Surface Airways files: element lines decoded into hours with the
// units of the record and their dates (hour-beginning and hour-ending files,
// a leap day, a year's end), hours without a valid report taking the last
// valid value, the element-count checks, the end mark and bad lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hmet_fixture.h"

namespace {

using hmet_test::record;
using reports = std::vector<std::pair<int, int>>;  // (HHMM, value)

// One element line: code in columns 12-15, date in 18-27, the reports from 31.
std::string sa_line(const char *element, int y, int mo, int d, const reports &r) {
  // The head is exactly 30 characters, 11 + 4 + 2 + 6 + 2 + 2 + 3, so the first report starts in
  // column 31. The last three digits are the number of reports.
  char head[40];
  std::snprintf(head, sizeof head, "12345678901%-4s  %04d%02d  %02d%03d", element, y, mo, d,
                static_cast<int>(r.size()));
  std::string line = head;
  for (const auto &[hhmm, value] : r) {
    char group[16];
    // Twelve characters for each report: the time, a blank, the value in five columns and two
    // blanks. A test below searches for this exact spacing.
    std::snprintf(group, sizeof group, "%04d %5d  ", hhmm, value);
    line += group;
  }
  return line + "\n";
}

// Starting at 0 gives 0000 to 2300, an hour-beginning file; starting at 100 gives 0100 to 2400, an
// hour-ending one.
reports every_hour(int value, int first_hhmm = 0) {
  reports r;
  for (int h = 0; h < 24; h++) r.push_back({first_hhmm + 100 * h, value});
  return r;
}

// The lines of one day with the same value every hour.
std::string sa_day(int y, int mo, int d, int first_hhmm = 0) {
  // Values are in the units of the file: 1234 is radiation 123.4 and 29920 is 29.920 inHg. Sky
  // cover 1007 gives 7 tenths from its last digits, and wind 27010 gives 10 knots from its last
  // three.
  return sa_line("DRAD", y, mo, d, every_hour(1234, first_hhmm)) +
         sa_line("GRAD", y, mo, d, every_hour(2345, first_hhmm)) +
         sa_line("PRES", y, mo, d, every_hour(29920, first_hhmm)) +
         sa_line("RHUM", y, mo, d, every_hour(70, first_hhmm)) +
         sa_line("TMPD", y, mo, d, every_hour(50, first_hhmm)) +
         sa_line("TSKC", y, mo, d, every_hour(1007, first_hhmm)) +
         sa_line("WIND", y, mo, d, every_hour(27010, first_hhmm));
}

// A day of PR, RH, TM, TS and WI lines with one element's reports replaced.
std::string day_with(const char *element, const reports &r) {
  const std::pair<const char *, int> usual[] = {
      {"PRES", 29920}, {"RHUM", 50}, {"TMPD", 50}, {"TSKC", 5}, {"WIND", 5}};
  std::string text;
  for (const auto &[e, value] : usual)
    text += sa_line(e, 2004, 6, 1, std::string(e) == element ? r : every_hour(value));
  return text;
}

// The year is left out; 28 February at 05:00 gives 22805. Tests that cross a year's end add the
// year in front.
int stamp(const record &h) {
  return h.month * 10000 + h.day * 100 + h.hour;
}

class hmet_surfaways_test : public hmet_test::hmet_fixture {
 protected:
  void use(const std::string &text) { use_file(&model_state::hmet_surfaways_on, text); }
};

TEST_F(hmet_surfaways_test, reports_become_hours_in_the_units_of_the_record) {
  use(sa_day(2004, 2, 28) + sa_day(2004, 2, 29));
  int r = -2;
  const std::string out = first_call(&r);
  EXPECT_EQ(r, 0);
  // The table counts the lines of each element, here two days of each.
  EXPECT_NE(out.find("DRAD GRAD PRES RHUM TMPD TSKC WIND\n 2  2  2  2  2  2  2\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(s->hmet_record_count, 48);
  EXPECT_EQ(s->hmet_month * 10000 + s->hmet_day * 100 + s->hmet_hour, 22800);
  EXPECT_EQ(s->hmet_end_month * 10000 + s->hmet_end_day * 100 + s->hmet_end_hour, 22923);
  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 48u);
  // The hours come out in time order although the file is grouped by element and day, so the seven
  // lines of a day are combined into 24 records.
  for (int k = 0; k < 48; k++)
    EXPECT_EQ(stamp(hours[static_cast<std::size_t>(k)]), (k < 24 ? 22800 : 22900) + k % 24) << k;
  const record &h = hours[5];
  EXPECT_NEAR(h.pressure, 1013.25, 1e-9);
  EXPECT_NEAR(h.temp, 10.0, 1e-12);
  EXPECT_DOUBLE_EQ(h.humidity, 70.0);
  EXPECT_DOUBLE_EQ(h.cloud, 7.0);
  EXPECT_NEAR(h.wind, 5.14444, 1e-12);
  EXPECT_DOUBLE_EQ(h.direct, 123.4);
  EXPECT_DOUBLE_EQ(h.global, 234.5);
  EXPECT_EQ(s->hmet_missing_count, 0);
}

TEST_F(hmet_surfaways_test, hour_ending_reports_roll_into_the_next_day_and_year) {
  // Starting at 0100, the last report of the day is 2400 on 31 December, which belongs to hour 0
  // of 1 January 2004. Start and end dates therefore differ although the file covers one day.
  use(sa_day(2003, 12, 31, 100));
  first_call();
  EXPECT_EQ(s->hmet_year * 10000 + s->hmet_month * 100 + s->hmet_day, 20031231);
  EXPECT_EQ(s->hmet_hour, 1);
  EXPECT_EQ(s->hmet_end_year * 10000 + s->hmet_end_month * 100 + s->hmet_end_day, 20040101);
  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 24u);
  EXPECT_EQ(stamp(hours[0]), 123101);
  EXPECT_EQ(hours[23].year * 1000000 + stamp(hours[23]), 2004010100);
  EXPECT_NEAR(hours[23].temp, 10.0, 1e-12) << "the 2400 report";
}

TEST_F(hmet_surfaways_test, hours_without_a_valid_report_take_the_last_valid_value) {
  reports tm = every_hour(50);
  // Index 3 is the 0300 report, since the list starts at 0000.
  tm[3].second = 99999;  // missing at 03:00 on day 2
  const reports forty = every_hour(40);
  // Only 0000 to 1100 are reported, so from 12:00 on the humidity has to come from day 1.
  const reports rh_half(forty.begin(), forty.begin() + 12);
  // Each element is missing in its own way: 99999 for the whole pressure, 99904 for sky cover, and
  // 18999 for wind, where only the speed part is 999. The day has no radiation lines at all.
  const std::string day2 = sa_line("PRES", 2004, 6, 2, every_hour(99999)) +
                           sa_line("RHUM", 2004, 6, 2, rh_half) + sa_line("TMPD", 2004, 6, 2, tm) +
                           sa_line("TSKC", 2004, 6, 2, every_hour(99904)) +
                           sa_line("WIND", 2004, 6, 2, every_hour(18999));
  std::string day1 = sa_day(2004, 6, 1);
  // Day 1 at 03:00 was 68 F.
  day1.replace(day1.find("0300    50"), 10, "0300    68");
  use(day1 + day2);
  first_call();
  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 48u);
  const record &h3 = hours[24 + 3];
  // Day 1 had 50 F at every other hour, so 20 deg C, or 68 F, can only come from its 03:00 report.
  EXPECT_NEAR(h3.temp, 20.0, 1e-12) << "day 1's 03:00 temperature";
  EXPECT_NEAR(h3.pressure, 1013.25, 1e-9);
  EXPECT_DOUBLE_EQ(h3.cloud, 7.0);
  EXPECT_NEAR(h3.wind, 5.14444, 1e-12);
  EXPECT_DOUBLE_EQ(hours[24 + 15].humidity, 70.0) << "15:00 unreported: day 1's 15:00";
  EXPECT_DOUBLE_EQ(hours[24 + 11].humidity, 40.0);
  // An absent radiation line gives zero rather than the earlier 123.4, and adds nothing to the
  // missing count below.
  EXPECT_DOUBLE_EQ(h3.direct, 0.0) << "no radiation line that day";
  // 24 pressures, 12 humidities, 1 temperature, 24 sky covers, 24 winds.
  EXPECT_EQ(s->hmet_missing_count, 85);
}

TEST_F(hmet_surfaways_test, bad_files_stop_with_their_message) {
  // 64 reports make a line of 30 + 64 x 12 = 798 characters.
  const std::string long_line = sa_line("TMPD", 2004, 6, 2, reports(64, {100, 50}));
  reports first_missing = every_hour(50);
  // The very first temperature is missing, so there is no earlier one to take.
  first_missing[0].second = 99999;
  const struct {
    std::string text;
    const char *message;
  } cases[] = {
      {sa_day(2004, 6, 1) + sa_line("RHUM", 2004, 6, 2, every_hour(50)) +
           sa_line("TMPD", 2004, 6, 2, every_hour(50)) + sa_line("TSKC", 2004, 6, 2, every_hour(5)),
       " 1  1  1  2  2  2  1\nThere is an error in the Surface Airways hydrometeorology\n"
       "data file.  There appear to be different number of days of wind data"},
      {sa_day(2004, 6, 1) + long_line, "Line too long in hmet_NCDC input file.  Program exiting\n"},
      {day_with("TMPD", first_missing),
       "the temperature (TM) is missing on line 3 of the hourly weather file hmet.txt"},
      {day_with("PRES", every_hour(99999)), "the pressure (PR) is missing on line 1"},
      {sa_line("PRES", 2004, 6, 31, every_hour(50)),
       "on line 1 of the hourly weather file hmet.txt"},
      {day_with("TMPD", {{2500, 50}}), "report 1 on line 3 of the Surface Airways"},
      {day_with("RHUM", {{100, 150}}), "relative humidity (RH) \"150\" on line 2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    meteo_test::clear_errors();
    use(c.text);
    // Starts as 0, so the -1 has to come from the call.
    int r = 0;
    const std::string out = first_call(&r);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(hmet_test::stopped());
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

TEST_F(hmet_surfaways_test, a_repeated_element_or_a_blank_line_ends_the_data) {
  for (const char *end : {"\n", ""}) {
    SCOPED_TRACE(*end == '\n' ? "blank line" : "repeated element");
    meteo_test::clear_errors();
    // The second WIND line follows directly on the WIND line that closes day 1, which makes it the
    // repeated element.
    const std::string tail =
        *end == '\n' ? std::string("\n") : sa_line("WIND", 2004, 6, 2, every_hour(5));
    // The good day after the end mark shows that reading really stops there: 7 lines and 24 hours
    // are counted, not those of 3 June.
    use(sa_day(2004, 6, 1) + tail + sa_day(2004, 6, 3));
    const std::string out = first_call();
    EXPECT_NE(out.find("End of hmet_NCDC file encountered after 7 lines\n"), std::string::npos)
        << out;
    EXPECT_EQ(s->hmet_record_count, 24);
    EXPECT_EQ(read_hours().size(), 24u);
  }
}

}  // namespace
