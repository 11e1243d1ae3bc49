// SAMSON hourly files: the station header, the fixed-column fields and their
// dates (two-digit years, hour 24 into the next day, month and year, leap
// days), missing values by the last valid value of their field, bad lines
// with their file and line, and a year of hours with or without the last
// newline.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hmet_fixture.h"

namespace {

using hmet_test::record;

// Writes `text` right-aligned into columns first..last (1-based) of `line`.
void put(std::string &line, int first, int last, const std::string &text) {
  // Both ends are inclusive, so columns 56 to 60 give a width of 5 and "-3.5" is written with one
  // leading blank.
  const int width = last - first + 1;
  // The text must not be longer than the field: the subtraction is unsigned and would wrap round
  // to a huge length.
  const std::string field = std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
  line.replace(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width), field);
}

// The defaults make a valid hour, so a test sets only the fields it is about. Temperature and wind
// are text because the tests need exact digits, such as 21.37, and missing codes in different
// spellings.
struct samson_values {
  int direct = 0, global = 0, sky = 5;
  const char *temp = "10.0";
  int humidity = 60, pressure = 1000;
  const char *wind = "3.5";
};

std::string samson_line(int yy, int mo, int d, int h, const samson_values &v = {}) {
  // Ninety blanks reach past the last field, which ends in column 85, so each field can be
  // replaced in place without moving the others.
  std::string line(90, ' ');
  char two[8];
  const int date[4] = {yy, mo, d, h};
  // First columns of the two-character date fields. For 1 July 1990 the month is written as a
  // blank and a 7, not as 07.
  const int at[4] = {2, 5, 8, 11};
  for (int k = 0; k < 4; k++) {
    std::snprintf(two, sizeof two, "%2d", date[k]);
    put(line, at[k], at[k] + 1, two);
  }
  put(line, 34, 37, std::to_string(v.direct));
  put(line, 42, 45, std::to_string(v.global));
  put(line, 50, 51, std::to_string(v.sky));
  put(line, 56, 60, v.temp);
  put(line, 68, 70, std::to_string(v.humidity));
  put(line, 72, 75, std::to_string(v.pressure));
  put(line, 80, 85, v.wind);
  return line + "\n";
}

std::string samson_header() {
  std::string first(60, ' ');
  first.replace(0, 6, "~94018");
  first.replace(7, 22, "BOULDER            CO ");
  first.replace(39, 2, "40");
  first.replace(42, 2, "01");
  first.replace(47, 3, "105");
  first.replace(51, 2, "15");
  return first + "\n~ YR MO DA HR I    1    2       3       4\n";
}

class hmet_samson_test : public hmet_test::hmet_fixture {
 protected:
  void use(const std::string &data) {
    use_file(&model_state::hmet_samson_on, samson_header() + data);
  }
};

TEST_F(hmet_samson_test, header_fields_and_dates_of_every_record) {
  samson_values cold;
  cold.direct = 120, cold.global = 340, cold.sky = 10, cold.temp = "-3.5";
  cold.humidity = 80, cold.pressure = 845, cold.wind = "12.25";
  // The records are deliberately not in time order, so each date has to come from its own line.
  // Hour 24 is tried at the end of a year, of 28 February in a leap year and of 28 February in a
  // common year.
  use(samson_line(95, 12, 31, 23, cold) + samson_line(95, 12, 31, 24) + samson_line(96, 2, 28, 24) +
      samson_line(95, 2, 28, 24) + samson_line(96, 2, 29, 1));
  int r = -2;
  first_call(&r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(s->samson_station_header), "BOULDER            CO ");
  // The header gives degrees and minutes: 40 and 01 make 40 + 1/60, and 105 and 15 make 105.25.
  EXPECT_NEAR(s->hmet_station_lat, 40.0 + 1.0 / 60.0, 1e-12);
  EXPECT_NEAR(s->hmet_station_long, 105.25, 1e-12);
  EXPECT_EQ(s->hmet_record_count, 5);
  EXPECT_EQ(s->hmet_year * 100 + s->hmet_month, 199512);
  EXPECT_EQ(s->hmet_end_year * 1000000 + s->hmet_end_month * 10000 + s->hmet_end_day * 100 +
                s->hmet_end_hour,
            1996022901);

  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 5u);
  // Hour 24 becomes hour 0 of the next day: 31 December 1995 gives 1 January 1996, 28 February
  // gives the 29th in 1996 but 1 March in 1995.
  const int dates[5] = {1995123123, 1996010100, 1996022900, 1995030100, 1996022901};
  for (int k = 0; k < 5; k++) {
    const record &h = hours[static_cast<std::size_t>(k)];
    EXPECT_EQ(h.year * 1000000 + h.month * 10000 + h.day * 100 + h.hour, dates[k]) << k;
  }
  const record &h = hours[0];
  EXPECT_DOUBLE_EQ(h.direct, 120.0);
  EXPECT_DOUBLE_EQ(h.global, 340.0);
  EXPECT_DOUBLE_EQ(h.cloud, 10.0);
  EXPECT_DOUBLE_EQ(h.temp, -3.5);
  EXPECT_DOUBLE_EQ(h.humidity, 80.0);
  EXPECT_DOUBLE_EQ(h.pressure, 845.0);
  EXPECT_DOUBLE_EQ(h.wind, 12.25);
}

TEST_F(hmet_samson_test, missing_values_take_the_last_valid_value_of_their_field) {
  samson_values valid, missing;
  valid.direct = 500, valid.temp = "21.37", valid.wind = "4.567";
  // One missing code for each of the seven fields, at the same clock hour as the first record.
  missing.direct = 9999, missing.global = 9999, missing.sky = 99, missing.temp = "999.9";
  missing.humidity = 999, missing.pressure = 9999, missing.wind = "99.0";
  samson_values other_hour;
  // 9999 counts as a missing wind too, besides the 99.0 used above. This hour therefore supplies a
  // newer temperature and pressure but no newer wind.
  other_hour.temp = "5.0", other_hour.pressure = 990, other_hour.wind = "9999";
  use(samson_line(90, 7, 1, 14, valid) + samson_line(90, 7, 1, 15, other_hour) +
      samson_line(90, 7, 2, 14, missing));
  first_call();
  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 3u);
  EXPECT_NEAR(hours[1].wind, 4.56, 1e-12) << "wind kept to hundredths";
  const record &h = hours[2];
  // Radiation and temperature look back to the same hour of an earlier day, so 14:00 takes 500 and
  // not the later 0 of 15:00. Pressure takes the latest valid value of any hour, here 990 from
  // 15:00.
  EXPECT_DOUBLE_EQ(h.direct, 500.0) << "the 14:00 value, not the 15:00 one";
  // 21.37 is cut to 21.3; rounding would give 21.4. The wind of 4.567 is cut to 4.56 in the same
  // way.
  EXPECT_NEAR(h.temp, 21.3, 1e-12) << "temperature kept to tenths, of 14:00";
  EXPECT_DOUBLE_EQ(h.pressure, 990.0);
  EXPECT_DOUBLE_EQ(h.humidity, 60.0);
  EXPECT_DOUBLE_EQ(h.cloud, 5.0);
  EXPECT_NEAR(h.wind, 4.56, 1e-12);
  // Seven fields of the third record and the wind of the second.
  EXPECT_EQ(s->hmet_missing_count, 8);
}

TEST_F(hmet_samson_test, bad_lines_stop_the_set_up_with_their_line) {
  samson_values no_pressure, hot;
  no_pressure.pressure = 9999;
  hot.temp = "85.0";
  const struct {
    std::string second;
    const char *message;
  } cases[] = {
      {samson_line(90, 7, 1, 1, hot),
       "dry-bulb temperature \"85.0\" on line 4 of the hourly weather file hmet.txt"},
      {samson_line(90, 7, 1, 1).substr(0, 70) + "\n",
       "line 4 of the SAMSON file hmet.txt is shorter"},
      {samson_line(90, 13, 1, 1),
       "on line 4 of the hourly weather file hmet.txt is not a calendar"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    meteo_test::clear_errors();
    use(samson_line(90, 7, 1, 0) + c.second);
    const std::string out = first_call();
    EXPECT_TRUE(hmet_test::stopped());
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  meteo_test::clear_errors();
  // The first record has no earlier pressure to fall back on, so a missing one cannot be filled.
  use(samson_line(90, 7, 1, 0, no_pressure));
  const std::string out = first_call();
  EXPECT_TRUE(hmet_test::stopped());
  EXPECT_NE(out.find("station pressure is missing on line 3 of the hourly weather file hmet.txt"),
            std::string::npos)
      << out;
}

TEST_F(hmet_samson_test, a_year_of_hours_is_delivered_with_or_without_the_last_newline) {
  std::string year;
  for (int m = 1; m <= 12; m++)
    for (int d = 1; d <= month_length(1987, m); d++)
      for (int h = 1; h <= 24; h++) year += samson_line(87, m, d, h);
  // 1987 has 365 days, so 24 hours a day make 8760 records. The last is written as hour 24 of 31
  // December and is expected as hour 0 of 1 January 1988.
  expect_every_hour(&model_state::hmet_samson_on, samson_header() + year, 8760, 1988010100);
}

}  // namespace
