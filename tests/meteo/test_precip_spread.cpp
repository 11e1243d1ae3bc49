// Spreading precipitation to the cells: inverse distance squared and nearest
// gauge on a 3 x 3 grid, one coordinate order for both, the period boundaries
// of an event, and the event's rain volume for uniform rain, gauges and radar.
#include <omp.h>

#include <array>
#include <string>
#include <vector>

#include "meteo/meteo.h"
#include "meteo_fixture.h"

namespace {

using meteo_test::clear_errors;
using meteo_test::explained_stop;
using meteo_test::jd;

constexpr double km2 = 1.0e6;  // area of one 1000 m cell, m2
// Step lengths come from Julian dates, good to some 1e-5 s: volumes close to 1e-6 m3 in 1e4.
constexpr double volume_tolerance = 0.01;

class precip_spread_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    clear_errors();
    s = meteo_test::make_grid(3, 3, 1000.0);
  }
  // Gauges at the given (easting, northing) with one value each in period 1.
  void gauges(const std::vector<std::array<double, 3>> &g) {
    s->num_gauges = static_cast<int>(g.size());
    free_vector(&s->gauge_x);
    free_vector(&s->gauge_y);
    alloc_vector_named(&s->gauge_x, s->num_gauges, "gauge_x");
    alloc_vector_named(&s->gauge_y, s->num_gauges, "gauge_y");
    ASSERT_TRUE(s->gauge_period_rates.resize_keep(s->num_gauges + 1, 2, 0.0));
    for (int j = 1; j <= s->num_gauges; j++) {
      s->gauge_x[j] = g[j - 1][0];
      s->gauge_y[j] = g[j - 1][1];
      s->gauge_period_rates.row(j)[1] = g[j - 1][2];
    }
    if (s->nearest == nullptr) alloc_ivector_named(&s->nearest, s->num_cells, "nearest");
  }
  double rain(int row, int col) const { return s->cell_rain_rate[s->mask[row][col]]; }
  void idw() {
    interpolate_gauge_precip(1000.0, 1, s->mask, s->num_gauges, s->gauge_x, s->gauge_y, 3000.0, 0.0,
                             s->gauge_period_rates, s->cell_rain_rate, 3, 3);
  }
  void thiessen() {
    ASSERT_EQ(find_neighbor(s->num_gauges, s->mask, s->gauge_x, s->gauge_y, 3000.0, 0.0, s->nearest,
                            1000.0, 3, 3),
              0);
    nearest_gauge_precip(1, s->num_gauges, s->nearest, s->gauge_period_rates, s->cell_rain_rate,
                         s->num_cells);
  }
  std::unique_ptr<model_state> s;
};

TEST_F(precip_spread_test, InverseDistanceSquaredAndGaugeCells) {
  gauges({{500.0, 500.0, 6.0}, {2500.0, 2500.0, 24.0}});
  idw();
  EXPECT_NEAR(rain(2, 1), 9.0, 1e-12);  // weights 5/6 and 1/6
  EXPECT_DOUBLE_EQ(rain(3, 1), 6.0);    // gauge 1 stands in this cell
  EXPECT_DOUBLE_EQ(rain(1, 3), 24.0);
  // A gauge within one cell size gives its value even when a later one is nearer.
  gauges({{1400.0, 1500.0, 3.0}, {1500.0, 1500.0, 7.0}});
  idw();
  EXPECT_DOUBLE_EQ(rain(2, 2), 3.0);
}

TEST_F(precip_spread_test, OneGaugeGivesAUniformFieldByEveryMethod) {
  gauges({{-1.0e5, 7.0e5, 4.5}});
  idw();
  for (int n = 1; n <= 9; n++) EXPECT_DOUBLE_EQ(s->cell_rain_rate[n], 4.5);
  for (int n = 1; n <= 9; n++) s->cell_rain_rate[n] = 0.0;
  nearest_gauge_precip(1, 1, nullptr, s->gauge_period_rates, s->cell_rain_rate, 9);
  for (int n = 1; n <= 9; n++) EXPECT_DOUBLE_EQ(s->cell_rain_rate[n], 4.5);
}

TEST_F(precip_spread_test, NearestGaugeTiesGoToTheLowerNumber) {
  gauges({{500.0, 500.0, 1.0}, {2500.0, 2500.0, 2.0}});
  thiessen();
  // The anti-diagonal cells are as near to both gauges.
  const double expected[3][3] = {{1, 2, 2}, {1, 1, 2}, {1, 1, 1}};
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++) EXPECT_DOUBLE_EQ(rain(r, c), expected[r - 1][c - 1]);
}

TEST_F(precip_spread_test, BothMethodsReadCoordEastingThenNorthing) {
  // Gauge 1 in the south-east cell (easting 2500, northing 500), gauge 2 far north-west.
  gauges({{2500.0, 500.0, 8.0}, {-4000.0, 9000.0, 1.0}});
  idw();
  EXPECT_DOUBLE_EQ(rain(3, 3), 8.0);
  EXPECT_LT(rain(1, 3), 8.0);
  thiessen();
  EXPECT_DOUBLE_EQ(rain(3, 3), 8.0);
}

TEST_F(precip_spread_test, NoGaugeWithinReachStops) {
  gauges({{5.0e6, 0.0, 1.0}, {6.0e6, 0.0, 1.0}});
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      find_neighbor(2, s->mask, s->gauge_x, s->gauge_y, 3000.0, 0.0, s->nearest, 1000.0, 3, 3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to identify closest raingauge in find_neighbor\n"
            "check rain gage data file, particularly gage coordinates\n\n");
  EXPECT_TRUE(explained_stop());
}

TEST_F(precip_spread_test, SameFieldOnOneAndManyThreads) {
  auto big = meteo_test::make_grid(60, 70, 100.0);
  s.swap(big);
  gauges({{500, 5500, 3}, {6000, 200, 9}, {3000, 3000, 1}, {120, 140, 5}, {6900, 5900, 2}});
  std::vector<double> fields[2];
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    interpolate_gauge_precip(100.0, 1, s->mask, 5, s->gauge_x, s->gauge_y, 6000.0, 0.0,
                             s->gauge_period_rates, s->cell_rain_rate, 60, 70);
    fields[threads == 1].assign(s->cell_rain_rate + 1, s->cell_rain_rate + 1 + s->num_cells);
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(fields[0], fields[1]);
}

// Event runs through the rain steps in the driver's order.
class precip_event_run_test : public precip_spread_test {
 protected:
  void run(const std::string &text, double dt, int steps) {
    meteo_test::use_event_file(*s, text, t0);
    testing::internal::CaptureStdout();
    meteo_test::run_rain_steps(*s, t0, dt, steps);
    out = testing::internal::GetCapturedStdout();
  }
  const double t0 = jd(2004, 6, 1, 0, 0);
  std::string out;
};

TEST_F(precip_event_run_test, RatesLinesHoldUntilTheNextDate) {
  s->precip_idw = 1;
  const std::string text =
      "EVENT r\nNRGAG 1\nNRPDS 3\nCOORD 0 0\n"
      "RATES 2004 6 1 0 0 6\nRATES 2004 6 1 0 10 12\nRATES 2004 6 1 0 20 99\n";
  meteo_test::use_event_file(*s, text, t0);
  s->dt_days = 300.0 / meteo_test::day_seconds;
  // The rain of each step is the rate in force over the step just ended.
  const double expected[] = {0, 6, 6, 12, 12, 0, 0};
  for (int k = 0; k < 7; k++) {
    s->sim_time = t0 + k * s->dt_days;
    testing::internal::CaptureStdout();
    begin_precip_event(*s);
    update_precip(*s);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(s->cell_rain_rate[5], expected[k]) << "step " << k;
  }
  EXPECT_EQ(s->precip_event_state, 0);
  EXPECT_EQ(s->raining, 0);
}

TEST_F(precip_event_run_test, UniformRainVolume) {
  s->uniform_rain = 1;
  s->rain_intensity = 12.0;
  s->precip_event_state = 1;
  s->uniform_step_count = 1;
  s->num_periods = 30;  // 30 minutes of 60 s steps
  meteo_test::run_rain_steps(*s, t0, 60.0, 40);
  EXPECT_EQ(s->precip_event_state, 3);
  EXPECT_EQ(s->rain_steps, 30);
  EXPECT_NEAR(s->event_rain_volume, 12.0 * 0.5 * 9 * km2 / 1000.0, volume_tolerance);
  EXPECT_DOUBLE_EQ(s->cell_rain_rate[1], 0.0);
}

TEST_F(precip_event_run_test, GaugeEventVolumeClosesAndEndsAtTheLastDate) {
  s->precip_thiessen = 1;
  run("EVENT g\nNRGAG 2\nNRPDS 3\nCOORD 500 500\nCOORD 2500 2500\n"
      "GAGES 2004 6 1 0 0 0 0\nGAGES 2004 6 1 0 30 5 10\nGAGES 2004 6 1 1 30 10 20\n",
      300.0, 24);
  ASSERT_EQ(global_error.error_flag, 0) << out;
  // Six cells take gauge 1 (10 mm/h), three gauge 2 (20 mm/h), for 1.5 h.
  EXPECT_NEAR(s->event_rain_volume, (6 * 10.0 + 3 * 20.0) * 1.5 * km2 / 1000.0, volume_tolerance);
  EXPECT_NEAR(s->ov_depth[s->mask[1][3]], 20.0 * 1.5 / 1000.0, 1e-9);
  EXPECT_EQ(s->precip_event_state, 0);
}

TEST_F(precip_event_run_test, TwoLineGagesEventDeliversItsPeriod) {
  s->precip_idw = 1;
  run("EVENT two\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2004 6 1 0 0 0\nGAGES 2004 6 1 1 0 6\n", 600.0,
      10);
  EXPECT_NEAR(s->event_rain_volume, 6.0 * 9 * km2 / 1000.0, volume_tolerance);
}

TEST_F(precip_event_run_test, RadarEventVolumeAndPeriodFiles) {
  const std::string head =
      "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1000\nNODATA_value -9999\n";
  tolva_test::write_file("r1.asc", head + "9 9 9\n9 9 9\n9 9 9\n");
  tolva_test::write_file("r2.asc", head + "0.1 0.1 0.1\n0.1 0.1 0.1\n0.1 0.1 0.1\n");
  tolva_test::write_file("r3.asc", head + "0.2 0.2 0.2\n0.2 0.2 0.2\n0.2 0.2 0.2\n");
  meteo_test::make_radar_name_table(*s);
  run("EVENT radar\nNRGAG files\nNRPDS 3\nRADAR 2004 6 1 0 0 r1.asc\n"
      "RADAR 2004 6 1 0 30 r2.asc\nRADAR 2004 6 1 1 0 r3.asc\n",
      300.0, 14);
  ASSERT_EQ(global_error.error_flag, 0) << out;
  // Each file holds the rate of the period that ends at its line's date.
  EXPECT_NE(out.find("Reading radar precip file r2.asc.\n"), std::string::npos);
  EXPECT_NE(out.find("Reading radar precip file r3.asc.\n"), std::string::npos);
  EXPECT_EQ(out.find("Reading radar precip file r1.asc.\n"), std::string::npos);
  EXPECT_NEAR(s->event_rain_volume, (2.54 + 5.08) * 0.5 * 9 * km2 / 1000.0, volume_tolerance);
}

TEST_F(precip_event_run_test, MissingRadarFileOfAPeriodStops) {
  const std::string head =
      "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1000\nNODATA_value -9999\n";
  tolva_test::write_file("r1.asc", head + "1 1 1\n1 1 1\n1 1 1\n");
  meteo_test::make_radar_name_table(*s);
  run("EVENT radar\nNRGAG files\nNRPDS 2\nRADAR 2004 6 1 0 0 r1.asc\nRADAR 2004 6 1 0 30 "
      "gone.asc\n",
      300.0, 4);
  EXPECT_TRUE(explained_stop());
  EXPECT_NE(out.find("Error: unable to open radar precip file gone.asc\n"), std::string::npos);
}

TEST_F(precip_event_run_test, NegativeCellRainNamesTheFirstCell) {
  // In the first period, and in a later one after steps whose rates were sound.
  const char *const events[] = {
      "EVENT n\nNRGAG 2\nNRPDS 2\nCOORD 500 500\nCOORD 2500 2500\n"
      "RATES 2004 6 1 0 0 1 -0.001\nRATES 2004 6 1 1 0 0 0\n",
      "EVENT n\nNRGAG 2\nNRPDS 3\nCOORD 500 500\nCOORD 2500 2500\n"
      "RATES 2004 6 1 0 0 1 1\nRATES 2004 6 1 0 20 1 -0.001\nRATES 2004 6 1 1 0 0 0\n"};
  for (const char *event : events) {
    clear_errors();
    s = meteo_test::make_grid(3, 3, 1000.0);
    s->precip_thiessen = 1;
    run(event, 300.0, 12);
    EXPECT_TRUE(explained_stop()) << event;
    EXPECT_NE(out.find("A negative rainfall has been detected for overland cell 2, check your "
                       "rainfall input for negative values\n"),
              std::string::npos)
        << event;
  }
}

}  // namespace
