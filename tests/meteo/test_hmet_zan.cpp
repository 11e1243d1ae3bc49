// The hmet_ZAN hourly table: units and dates of every record, missing values
// taking the last valid value of their field (never a value no line gave),
// malformed lines stopping with the file and line, a year of hours with and
// without the last newline, and a second run starting from a fresh memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hmet_fixture.h"

namespace {

using hmet_test::record;

// Scaled so that 29.92 inHg is exactly 1013.25 mb; 30.00 inHg then comes to about 1015.96 mb.
constexpr double mb_per_inhg = 1013.25 / 29.92;

// After the four date numbers the values run: pressure in inHg, humidity, sky cover in percent,
// wind in knots, temperature in F, direct and global radiation. That makes 11 numbers, so pressure
// is parameter 5 and temperature parameter 9 in the messages.
std::string zan(int y, int mo, int d, int h, const std::string &values) {
  return std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + " " +
         std::to_string(h) + " " + values + "\n";
}

class hmet_zan_test : public hmet_test::hmet_fixture {
 protected:
  void use(const std::string &text) { use_file(&model_state::hmet_zan_on, text); }
};

TEST_F(hmet_zan_test, records_take_the_units_of_the_record_with_their_dates) {
  // Three hours across a leap day, one of them written as hour 24. The last line has a temperature
  // below zero F and a full sky.
  use(zan(2004, 2, 28, 23, "29.92 70 70 10 50 100.5 200.5") +
      zan(2004, 2, 28, 24, "30.00 100 0 0 32 0 0") + zan(2004, 2, 29, 1, "29.5 5 100 20 -4 0 1"));
  int r = -2;
  const std::string out = first_call(&r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, "End of hmet_ZAN file encountered after 3 lines\n");
  EXPECT_EQ(s->hmet_record_count, 3);
  EXPECT_EQ(s->hmet_year * 1000000 + s->hmet_month * 10000 + s->hmet_day * 100 + s->hmet_hour,
            2004022823);
  EXPECT_EQ(s->hmet_end_month * 10000 + s->hmet_end_day * 100 + s->hmet_end_hour, 22901);

  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 3u);
  // The members are filled in the order date, direct, global, cloud, temperature, humidity,
  // pressure, wind, which differs from the order in the file. Hour 24 stays hour 24 of the same
  // day here, whereas a SAMSON record moves it to the next day.
  const record expected[] = {
      {2004, 2, 28, 23, 100.5, 200.5, 7.0, 10.0, 70.0, 1013.25, 5.14444},
      {2004, 2, 28, 24, 0.0, 0.0, 0.0, 0.0, 100.0, 30.0 * mb_per_inhg, 0.0},
      {2004, 2, 29, 1, 0.0, 1.0, 10.0, -20.0, 5.0, 29.5 * mb_per_inhg, 20 * 0.514444},
  };
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    const record &e = expected[k], &h = hours[static_cast<std::size_t>(k)];
    EXPECT_EQ(h.year * 1000000 + h.month * 10000 + h.day * 100 + h.hour,
              e.year * 1000000 + e.month * 10000 + e.day * 100 + e.hour);
    EXPECT_DOUBLE_EQ(h.direct, e.direct);
    EXPECT_DOUBLE_EQ(h.global, e.global);
    EXPECT_DOUBLE_EQ(h.cloud, e.cloud);
    EXPECT_NEAR(h.temp, e.temp, 1e-12);
    EXPECT_DOUBLE_EQ(h.humidity, e.humidity);
    EXPECT_NEAR(h.pressure, e.pressure, 1e-9);
    EXPECT_NEAR(h.wind, e.wind, 1e-12);
  }
  EXPECT_EQ(s->hmet_missing_count, 0);
}

TEST_F(hmet_zan_test, missing_values_take_the_last_valid_value_of_their_field) {
  // The third line is missing in all seven fields, with 999 for the first five and 10000 for the
  // radiation. The fourth lacks only its temperature, at an hour of day that no earlier line has.
  use(zan(2004, 6, 1, 13, "29.80 60 50 8 70 500 600") +
      zan(2004, 6, 1, 14, "29.9237 55 40 6 72 450 550") +
      zan(2004, 6, 2, 13, "999 999 999 999 999 10000 10000") +
      zan(2004, 6, 2, 15, "29.9 50 30 5 999 0 0"));
  first_call();
  const std::vector<record> hours = read_hours();
  ASSERT_EQ(hours.size(), 4u);
  // Day 2 at 13:00: the 13:00 values of day 1 for radiation, humidity and
  // temperature, the latest for sky and wind, the pressure to three decimals.
  const record &h = hours[2];
  // The pressure is the latest one, from 14:00, cut from 29.9237 to 29.923.
  EXPECT_NEAR(h.pressure, 29.923 * mb_per_inhg, 1e-9);
  EXPECT_DOUBLE_EQ(h.humidity, 60.0);
  EXPECT_DOUBLE_EQ(h.cloud, 4.0);
  // Sky and wind ignore the hour of day: the 14:00 line gives 40 % and 6 knots, not the 50 % and 8
  // knots of 13:00.
  EXPECT_NEAR(h.wind, 6 * 0.514444, 1e-12);
  EXPECT_NEAR(h.temp, (70.0 - 32.0) / 1.8, 1e-9);
  EXPECT_DOUBLE_EQ(h.direct, 500.0);
  EXPECT_DOUBLE_EQ(h.global, 600.0);
  // 15:00 never had a temperature: the latest of any hour (72 F at 14:00).
  EXPECT_NEAR(hours[3].temp, (72.0 - 32.0) / 1.8, 1e-9);
  // Seven fields on the third line and one on the fourth.
  EXPECT_EQ(s->hmet_missing_count, 8);
}

TEST_F(hmet_zan_test, a_field_no_line_has_given_yet_stops_the_set_up) {
  // Each case makes a single field missing on the first line and leaves the others valid, so the
  // message has to name that field.
  const struct {
    const char *values;
    const char *field;
  } cases[] = {
      {"999 50 40 4 50 0 0", "pressure"},
      {"29.92 999 40 4 50 0 0", "relative humidity"},
      {"29.92 50 999 4 50 0 0", "sky cover"},
      {"29.92 50 40 999 50 0 0", "wind speed"},
      {"29.92 50 40 4 999 0 0", "temperature"},
      {"29.92 50 40 4 50 10000 0", "direct radiation"},
      {"29.92 50 40 4 50 0 10000", "global radiation"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    meteo_test::clear_errors();
    // The second line is complete, yet the run still stops: a missing value is filled only from
    // earlier lines, never from a later one.
    use(zan(2004, 6, 1, 0, c.values) + zan(2004, 6, 1, 1, "29.92 50 40 4 50 0 0"));
    int r = 0;
    const std::string out = first_call(&r);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(hmet_test::stopped());
    EXPECT_NE(out.find(std::string("Error: the ") + c.field +
                       " is missing on line 1 of the hourly weather file hmet.txt"),
              std::string::npos)
        << out;
  }
}

TEST_F(hmet_zan_test, malformed_lines_stop_with_the_file_and_line) {
  // The parameter in a message is the first one that fails. 50.5 is refused because the
  // temperature must be a whole number, a line of eight numbers fails at the ninth, and a surplus
  // number is the twelfth. The remaining cases read as numbers but give an impossible date or a
  // value out of range.
  const struct {
    const char *second_line;
    const char *message;
  } cases[] = {
      {"2004 6 1 1 29.92 50 40 4 50.5 0 0", "line 2, near parameter 9"},
      {"2004 6 1 1 29.92 50 40 4", "line 2, near parameter 9"},
      {"2004 6 1 1 29.92 50 40 4 50 0 0 7", "line 2, near parameter 12"},
      {"2004 6 1 1 2x.92 50 40 4 50 0 0", "line 2, near parameter 5"},
      {"2004 6 1 1 nan 50 40 4 50 0 0", "line 2, near parameter 5"},
      {"2004 13 1 1 29.92 50 40 4 50 0 0",
       "on line 2 of the hourly weather file hmet.txt is not a"},
      {"2003 2 29 1 29.92 50 40 4 50 0 0",
       "on line 2 of the hourly weather file hmet.txt is not a"},
      {"2004 6 1 1 29.92 120 40 4 50 0 0", "relative humidity \"120\" on line 2 of the hourly"},
      {"2004 6 1 1 0 50 40 4 50 0 0", "pressure \"0\" on line 2 of the hourly"},
      {"2004 6 1 1 29.92 50 40 4 50 -3 0", "direct radiation \"-3\" on line 2 of the hourly"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.second_line);
    meteo_test::clear_errors();
    use(zan(2004, 6, 1, 0, "29.92 50 40 4 50 0 0") + c.second_line + "\n");
    int r = 0;
    const std::string out = first_call(&r);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(hmet_test::stopped());
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("hmet.txt"), std::string::npos) << out;
  }
}

TEST_F(hmet_zan_test, a_year_of_hours_is_delivered_with_or_without_the_last_newline) {
  std::string year;
  for (int m = 1; m <= 12; m++)
    for (int d = 1; d <= month_length(2005, m); d++)
      for (int h = 0; h < 24; h++) year += zan(2005, m, d, h, "29.92 50 40 4 50 0 0");
  // 365 days of 24 hours make 8760 records. Hours run from 0 to 23 here, so the last one stays on
  // 31 December.
  expect_every_hour(&model_state::hmet_zan_on, year, 8760, 2005123123);
}

TEST_F(hmet_zan_test, an_empty_file_counts_no_record_and_super_quiet_prints_nothing) {
  // An empty table is not an error: the call returns 0, counts no record and still prints its
  // closing message.
  use("");
  int r = -2;
  EXPECT_EQ(first_call(&r), "End of hmet_ZAN file encountered after 0 lines\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s->hmet_record_count, 0);
  use(zan(2004, 6, 1, 0, "29.92 50 40 4 50 0 0"));
  s->super_quiet = 1;
  EXPECT_EQ(first_call(), "");
  // Reset before optimiser_mode is set, so each switch is seen to silence the output by itself.
  s->super_quiet = 0;
  s->optimiser_mode = 1;
  EXPECT_EQ(first_call(), "");
  // The records are still counted when nothing is printed, and the count is 1 after two set-up
  // calls on the same file, so it does not add up between calls.
  EXPECT_EQ(s->hmet_record_count, 1);
}

// The memory of last valid values belongs to the run: a second run of the
// process does not inherit the first run's temperatures.
TEST_F(hmet_zan_test, a_second_run_starts_from_a_fresh_memory) {
  // The second line has no temperature and takes the 50 F of the first, which fills the memory
  // that the second run must not see.
  use(zan(2004, 6, 1, 0, "29.92 50 40 4 50 0 0") + zan(2004, 6, 1, 1, "29.92 50 40 4 999 0 0"));
  first_call();
  ASSERT_EQ(read_hours().size(), 2u);
  EXPECT_NEAR(s->hmet_air_temp, 10.0, 1e-12);
  s = meteo_test::make_grid(1, 2, 100.0);
  use(zan(2004, 6, 1, 1, "29.92 50 40 4 999 0 0"));
  const std::string out = first_call();
  EXPECT_TRUE(hmet_test::stopped());
  EXPECT_NE(out.find("temperature is missing on line 1"), std::string::npos) << out;
}

}  // namespace
