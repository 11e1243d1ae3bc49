// Cell temperatures of the station records: the fixed lapse rate cooling
// with height, the orographic rate measured between two stations, the
// 24-hour temperature history, and the orographic file's missing values.
#include <gtest/gtest.h>

#include <string>

#include "hmet_fixture.h"

namespace {

std::string zan_hour(int hour, int temp_f) {
  return "2004 6 1 " + std::to_string(hour) + " 29.92 50 40 4 " + std::to_string(temp_f) + " 0 0\n";
}

class hmet_temperature_test : public hmet_test::hmet_fixture {
 protected:
  void SetUp() override {
    hmet_fixture::SetUp();
    two_cells();
  }
  // Cells at 1500 and 500 m with temperatures by the lapse rate.
  void two_cells() {
    s = meteo_test::make_grid(1, 2, 100.0);
    alloc_vector_named(&s->ground_elev, 2, "ground_elev");
    s->ground_elev[1] = 1500.0;
    s->ground_elev[2] = 500.0;
    s->hmet_lapse_option = 1;
  }
  // The orographic file with its three header lines already read, as the
  // set-up leaves it.
  void use_orographic(const std::string &lines) {
    tolva_test::write_file(
        "orog.txt", "Orographic temperatures\nBase 1000 Station 2000\nYR MO DA HR TEMP\n" + lines);
    ASSERT_TRUE(s->orog_temp_file.open("orog.txt", "r"));
    char skip[line_buffer_size];
    for (int k = 0; k < 3; k++) read_line(skip, s->orog_temp_file, line_buffer_size);
    copy_text(s->hmet_orog_gages_path, "orog.txt");
    s->hmet_orog_on = 1;
    s->hmet_gauge_elev = 1000.0;
    s->hmet_orog_elev = 2000.0;
  }
};

TEST_F(hmet_temperature_test, the_fixed_rate_cools_with_height) {
  s->lapse_rate = 5.0;  // the card's default, deg C per km
  s->lapse_base_elev = 1000.0;
  use_file(&model_state::hmet_zan_on, zan_hour(0, 50));
  first_call();
  ASSERT_EQ(read_hours().size(), 1u);
  EXPECT_NEAR(s->hmet_air_temp, 10.0, 1e-12);
  EXPECT_NEAR(s->grid_air_temperature[1], 7.5, 1e-12) << "500 m above the station";
  EXPECT_NEAR(s->grid_air_temperature[2], 12.5, 1e-12) << "500 m below it";
}

TEST_F(hmet_temperature_test, the_orographic_rate_is_measured_between_the_two_stations) {
  use_file(&model_state::hmet_zan_on, zan_hour(0, 50) + zan_hour(1, 50));
  use_orographic("2004 6 1 0 4.0\n2004 6 1 3 16.0\n");
  first_call();
  std::string out;
  ASSERT_EQ(read_hours(&out, 1).size(), 1u);
  // -6 deg C per km: halfway up 7 deg C, 500 m below the base 13 deg C.
  EXPECT_NEAR(s->grid_air_temperature[1], 7.0, 1e-12);
  EXPECT_NEAR(s->grid_air_temperature[2], 13.0, 1e-12);
  EXPECT_DOUBLE_EQ(s->hmet_hourly_history.row(1)[1], 10.0);
  EXPECT_DOUBLE_EQ(s->hmet_hourly_history.row(2)[1], 4.0);
  EXPECT_EQ(out.find("Have an Issue"), std::string::npos) << out;
  // The next orographic line is dated 03:00, the station's 01:00; a warmer
  // station above makes the temperature rise with height.
  ASSERT_EQ(read_hours(&out, 1).size(), 1u);
  EXPECT_NE(out.find("\nHave an Issue with the correct time using the Orographic Temperature File"),
            std::string::npos)
      << out;
  EXPECT_NEAR(s->grid_air_temperature[1], 13.0, 1e-12);
}

TEST_F(hmet_temperature_test, missing_orographic_temperatures_take_the_last_valid_one) {
  use_file(&model_state::hmet_zan_on, zan_hour(0, 50) + zan_hour(1, 50) + zan_hour(2, 50));
  use_orographic("2004 6 1 0 4.0\n2004 6 1 1 -9999\n");
  first_call();
  std::string out;
  ASSERT_EQ(read_hours(&out).size(), 3u) << "the file's end is missing too";
  EXPECT_NE(out.find("\nHave an Issue with the Orographic Temperature!!!"), std::string::npos);
  EXPECT_DOUBLE_EQ(s->hmet_hourly_history.row(2)[1], 4.0);
  EXPECT_NEAR(s->grid_air_temperature[1], 7.0, 1e-12);
  EXPECT_EQ(s->hmet_missing_count, 2);

  two_cells();
  use_file(&model_state::hmet_zan_on, zan_hour(0, 50));
  use_orographic("2004 6 1 0 -9999\n");
  first_call();
  EXPECT_EQ(read_hours(&out).size(), 0u);
  EXPECT_TRUE(hmet_test::stopped());
  EXPECT_NE(out.find("orographic temperature is missing on line 4 of the hourly weather file"),
            std::string::npos)
      << out;
}

TEST_F(hmet_temperature_test, the_history_keeps_the_last_24_hours_newest_first) {
  s->hmet_lapse_option = 0;
  std::string day;
  for (int h = 0; h < 25; h++) day += zan_hour(h % 24, 32 + 9 * (h % 10));
  use_file(&model_state::hmet_zan_on, day);
  first_call();
  ASSERT_EQ(read_hours().size(), 25u);
  const double *row = s->hmet_hourly_history.row(1);
  EXPECT_NEAR(row[1], 20.0, 1e-12) << "the 25th record, 68 F";
  EXPECT_NEAR(row[24], 5.0, 1e-12) << "the second record, 41 F";
}

}  // namespace
