// Gridded hourly weather maps: the date list, sampling at the cell centres
// (the edge clamp with its message, each raster by its own header), the
// units of the grids, a missing wind map, and no-data values and missing
// maps that never reach a cell: the previous hour's value, or a stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hmet_fixture.h"

namespace {

// The order is shared with the value table in write_hour, so an index names the same map in both:
// 4 is the temperature map and 7 the wind map, the two that the tests leave out.
const char *const suffixes[8] = {"_Clod.asc", "_Prcp.asc", "_Pres.asc", "_RlHm.asc",
                                 "_Temp.asc", "_Drad.asc", "_Grad.asc", "_WndS.asc"};

// Values run row by row from the north-west cell. The header takes cols and rows as given and
// never checks them against the number of values, which lets a test write a map whose header and
// body disagree.
std::string raster(const std::vector<double> &values, int cols = 2, int rows = 2,
                   double size = 1000.0) {
  std::string text = "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) +
                     "\nxllcorner 0\nyllcorner 0\ncellsize " + std::to_string(size) +
                     "\nNODATA_value -9999.0\n";
  // A line ends after every cols-th value, so with two columns the values 1 and 2 share a line and
  // 3 starts the next. Three values leave the second row one short. std::to_string writes six
  // decimals, so 4 appears as 4.000000.
  for (std::size_t k = 0; k < values.size(); k++)
    text += std::to_string(values[k]) + ((k + 1) % cols == 0 ? "\n" : " ");
  return text;
}

// The eight maps of a stem; value index 3 (bottom row, east column) holds
// the values of one hour: cloud 100 %, rain 0, 29.92 inHg, 70 %, `temp_f`,
// radiation 300 and 400, wind 2.5 m/s.
void write_hour(const std::string &stem, double temp_f, int skip = -1) {
  // Listed in the order of suffixes. The other three cells of every map hold 1, 2 and 3, so a
  // sample taken from the wrong row or column gives a value the tests do not expect.
  const double at3[8] = {100.0, 0.0, 29.92, 70.0, temp_f, 300.0, 400.0, 2.5};
  for (int q = 0; q < 8; q++) {
    // Skipping only avoids writing the map. One left on disk by an earlier call stays there, so a
    // caller that reuses a stem has to remove it first.
    if (q == skip) continue;
    tolva_test::write_file(stem + suffixes[q], raster({1.0, 2.0, 3.0, at3[q]}));
  }
}

// The cells are placed so that both sample the bottom-right value of a 2 x 2 raster of 1000 m
// cells. One centre lies inside that raster cell and the other beyond the map's east edge, which
// exercises the clamp in every test that keeps this placement.
class hmet_grids_test : public hmet_test::hmet_fixture {
 protected:
  void SetUp() override {
    hmet_fixture::SetUp();
    // Two cells centred at (1500, 500) and (2400, 500).
    s->cell_size = 900.0;
    // With 900 m cells the first centre is at 1050 + 450 = 1500 m and the second at 2400 m, while
    // the map ends at 2000 m. Northwards the centre is 950 - 450 = 500 m, inside the bottom row.
    s->map_west = 1050.0;
    s->map_north = 950.0;
  }
  // Each entry of the list is a stem ending in year, month, day and hour, such as 2008050123. It
  // may carry a directory, and the map names are the stem plus a suffix.
  void use(const std::string &list) { use_file(&model_state::hmet_ascii_on, list, "dates.txt"); }
};

TEST_F(hmet_grids_test, maps_are_sampled_at_the_cell_centres_in_the_units_of_the_grids) {
  write_hour("maps/2008050100", 50.0);
  write_hour("maps/2008050123", 68.0);
  use("maps/2008050100\nmaps/2008050123\n");
  // The start value differs from the expected 0, so the check below cannot pass on an untouched
  // variable.
  int r = -2;
  EXPECT_EQ(first_call(&r), "End of hmet_ASCII file encountered after 2 lines\n");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s->hmet_record_count, 2);
  EXPECT_EQ(s->hmet_year * 1000000 + s->hmet_month * 10000 + s->hmet_day * 100 + s->hmet_hour,
            2008050100);
  // The start date comes from the first entry of the list and the end hour from the last one.
  EXPECT_EQ(s->hmet_end_hour, 23);

  std::string out;
  // Only one hour is taken here, so that its grids can be checked before the second hour replaces
  // them.
  EXPECT_EQ(read_hours(&out, 1).size(), 1u);
  EXPECT_EQ(out.rfind("Filling Cloud Array\n", 0), 0u) << out;
  EXPECT_NE(out.find("Filling Precipitation Array\nFilling Pressure Array\nFilling Relative "
                     "Humidity Array\nFilling Temperature Array\nFilling Direct Radiation Array\n"
                     "Filling Global Radiation Array\nFilling Wind Speed Array\n"),
            std::string::npos)
      << out;
  // The second centre at 2400 m is held to the last column, whose west edge is at 1000 m. The
  // distance of 1400 m exceeds the 1000 m cell size and brings the message, but the sample is
  // still used.
  EXPECT_NE(out.find("\nERROR!! in the conversion of X coordinates in the ASCII HMET"),
            std::string::npos)
      << "the second centre lies 1400 m east of its sample's corner";
  EXPECT_EQ(out.find("conversion of Y"), std::string::npos) << out;
  for (int c = 1; c <= 2; c++) {
    SCOPED_TRACE(c);
    // The map's 100 % becomes 10 tenths. Likewise 29.92 inHg becomes 1013.25 mb and 50 F becomes
    // (50 - 32) / 1.8 = 10 deg C, while humidity, radiation and wind pass through unchanged.
    EXPECT_DOUBLE_EQ(s->grid_cloud_cover[c], 10.0);
    EXPECT_NEAR(s->grid_air_pressure[c], 1013.25, 1e-9);
    EXPECT_DOUBLE_EQ(s->grid_relative_humidity[c], 70.0);
    EXPECT_NEAR(s->grid_air_temperature[c], 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(s->grid_direct_radiation[c], 300.0);
    EXPECT_DOUBLE_EQ(s->grid_global_radiation[c], 400.0);
    EXPECT_DOUBLE_EQ(s->grid_wind_speed[c], 2.5);
  }
  EXPECT_NEAR(s->hmet_air_temp, 10.0, 1e-12);
  ASSERT_EQ(read_hours().size(), 1u);
  EXPECT_EQ(s->hmet_hour, 23);
  EXPECT_NEAR(s->grid_air_temperature[2], 20.0, 1e-12);
  // Reading past the end returns -1 and leaves the grids as the last hour set them, so the
  // temperature is still 20 deg C from 68 F.
  EXPECT_EQ(read_hmet(*s), -1) << "the list is exhausted";
  EXPECT_NEAR(s->grid_air_temperature[2], 20.0, 1e-12);
}

TEST_F(hmet_grids_test, a_missing_wind_map_gives_three_metres_per_second) {
  // Index 7 leaves out the wind map. Wind is the one map here whose absence in the very first hour
  // does not stop the run; compare the temperature map in the next test.
  write_hour("h2008050100", 50.0, 7);
  use("h2008050100");
  first_call();
  std::string out;
  ASSERT_EQ(read_hours(&out).size(), 1u);
  EXPECT_NE(out.find("ERROR!!! CANNOT OPEN Wind Speed FILE\nNO WIND VALUE READ, using 3.000000 \n"),
            std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(s->grid_wind_speed[1], 3.0);
  EXPECT_DOUBLE_EQ(s->grid_wind_speed[2], 3.0);
  EXPECT_EQ(global_error.error_flag, 0);
}

// No-data values and missing maps: the second hour keeps the first hour's
// values with a warning; in the first hour the run stops naming the file.
TEST_F(hmet_grids_test, no_data_and_missing_maps_never_reach_a_cell) {
  const struct {
    const char *what;
    bool missing_file;  // else a no-data value where the cells sample
    const char *warning;
    const char *stop;
  } cases[] = {
      {"no data", false,
       "Warning: 2 model cells find no data in the hourly map h2008050101_Temp.asc",
       "Error: the hourly map h2008050100_Temp.asc has no data (-9999) at row 2, column 2"},
      {"missing map", true,
       "ERROR!!! CANNOT OPEN Temperature FILE\nWarning: the hourly map h2008050101_Temp.asc does "
       "not open; the cells keep the previous hour's values.",
       "Error: the hourly map h2008050100_Temp.asc does not open, and no earlier hour gives its "
       "values."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // With the bad map in the second hour there are earlier values to keep; with it in the first
    // there are none, so the run has to stop.
    for (const bool first_hour_bad : {false, true}) {
      meteo_test::clear_errors();
      // A new grid for each pass keeps the temperatures of the pass before from serving as the
      // previous hour's values. It also drops the placement made in SetUp, which is why the map
      // origin is set again.
      s = meteo_test::make_grid(1, 2, 900.0);
      s->map_west = 1050.0, s->map_north = 950.0;
      for (const char *stem : {"h2008050100", "h2008050101"}) {
        // True for just one stem in each pass. When first_hour_bad is false, the first stem gives
        // true == false, which is good, and the second gives false == false, which is bad.
        const bool bad = (std::string(stem) == "h2008050100") == first_hour_bad;
        std::filesystem::remove(std::string(stem) + "_Temp.asc");  // left by the last case
        write_hour(stem, 50.0, bad && c.missing_file ? 4 : -1);
        // The no-data value replaces index 3, row 2 and column 2, which both cells sample; hence
        // the warning counts 2 model cells.
        if (bad && !c.missing_file)
          tolva_test::write_file(std::string(stem) + "_Temp.asc", raster({1, 2, 3, -9999.0}));
      }
      use("h2008050100 h2008050101\n");
      first_call();
      std::string out;
      const std::size_t hours = read_hours(&out).size();
      if (first_hour_bad) {
        EXPECT_EQ(hours, 0u);
        EXPECT_TRUE(hmet_test::stopped());
        EXPECT_NE(out.find(c.stop), std::string::npos) << out;
      } else {
        EXPECT_EQ(hours, 2u);
        EXPECT_EQ(global_error.error_flag, 0);
        EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        // Both hours are written with 50 F, so the kept value is 10 deg C and no trace of -9999
        // shows in the cell or in the station value.
        EXPECT_NEAR(s->grid_air_temperature[1], 10.0, 1e-12) << "the first hour's value";
        EXPECT_NEAR(s->hmet_air_temp, 10.0, 1e-12);
      }
    }
  }
}

TEST_F(hmet_grids_test, each_map_is_read_by_its_own_header) {
  write_hour("h2008050100", 50.0);
  // A finer temperature map: 4 x 4 cells of 500 m; the centres sample its
  // row 4, columns 4 (clamped) and 4.
  std::vector<double> fine(16, 32.0);
  // Index 15 is row 4, column 4. It holds 59 F, or 15 deg C, and the rest hold 32 F, or 0 deg C,
  // so sampling with the 1000 m header of the other maps would show at once.
  fine[15] = 59.0;
  tolva_test::write_file("h2008050100_Temp.asc", raster(fine, 4, 4, 500.0));
  use("h2008050100");
  first_call();
  std::string out;
  ASSERT_EQ(read_hours(&out).size(), 1u);
  EXPECT_NE(out.find("\n\nERROR!!! Counts DO NOT MATCH\n\n"), std::string::npos) << out;
  EXPECT_NEAR(s->grid_air_temperature[1], 15.0, 1e-12);
  EXPECT_NEAR(s->grid_air_temperature[2], 15.0, 1e-12);
  // The humidity map still has the 2 x 2 header, and its sample is not disturbed by the finer map
  // read in the same hour.
  EXPECT_DOUBLE_EQ(s->grid_relative_humidity[1], 70.0);
}

TEST_F(hmet_grids_test, malformed_maps_and_lists_stop_with_the_file) {
  const struct {
    const char *what;
    // The whole text of the temperature map. In the "not a number" case rfind picks the last
    // value, 4.000000, and turns it into 4x00000, leaving a token that begins with a digit.
    std::string temp_map;
    const char *message;
  } cases[] = {
      {"too few values", raster({1, 2, 3}),
       "Error: the hourly map h2008050100_Temp.asc holds 3 "
       "values, not the 2 x 2 of its header."},
      {"too many values", raster({1, 2, 3, 4, 5}), "holds more than the 2 x 2 values"},
      // A header typo never sizes a grid the file cannot hold.
      {"a header no file could hold", raster({1, 2, 3, 4}, 10000, 5000),
       "the hourly map h2008050100_Temp.asc is too short for the 5000 x 10000 values"},
      {"not a number", raster({1, 2, 3, 4}).replace(raster({1, 2, 3, 4}).rfind("4.0"), 3, "4x"),
       "value 4 (row 2, column 2) of the hourly map h2008050100_Temp.asc is not a number"},
      {"a shifted header", "ncols 2\nnrows 2\nxllcorner\nyllcorner 0\ncellsize 1000\n",
       "the header of the hourly map h2008050100_Temp.asc does not read"},
      {"out of range", raster({1, 2, 3, 400}),
       "the value 400 at row 2, column 2 of the hourly map"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    meteo_test::clear_errors();
    write_hour("h2008050100", 50.0);
    // Written after write_hour, because that call has just produced a good temperature map under
    // the same name.
    tolva_test::write_file("h2008050100_Temp.asc", c.temp_map);
    use("h2008050100");
    first_call();
    std::string out;
    // These faults surface when the hour is read, not in the set-up call, so the message is looked
    // for in the output of read_hours.
    EXPECT_EQ(read_hours(&out).size(), 0u);
    EXPECT_TRUE(hmet_test::stopped());
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  meteo_test::clear_errors();
  // The second entry has no hour digits. The list itself is checked during the set-up, so this
  // stop comes from first_call, before a map is needed.
  use("h2008050100\nh20080501\n");
  const std::string out = first_call();
  EXPECT_TRUE(hmet_test::stopped());
  EXPECT_NE(out.find("Error: Problem encountered in hmet_ASCII file, line 2 \n\n"),
            std::string::npos)
      << out;
}

}  // namespace
