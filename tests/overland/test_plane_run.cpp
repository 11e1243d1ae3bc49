// The tolva program on a one-row plane under each overland scheme: 100 cells
// of 10 m falling 1 % towards the outlet at the east end, impervious, under an
// hour of 400 mm/h. Once at equilibrium every hydrograph row and the event
// peak equal rain x area, and the balances close. And an overland lake in a
// hollow of a 30-cell plane that fills to its sill and spills over it, and
// one behind a dike whose low spot lies below the lake's starting level.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "test_support.h"

namespace {

class plane_run_test : public tolva_test::temp_dir_test {};

constexpr int plane_cols = 100;
constexpr double plane_dx = 10.0;           // m
constexpr double rain_mm_per_hour = 400.0;  // mm/h
// 400 mm/h on 100 cells of 100 m2, m3/s.
constexpr double rain_times_area =
    rain_mm_per_hour / 1000.0 / 3600.0 * plane_cols * plane_dx * plane_dx;
// The kinematic equilibrium time of this plane is about half an hour; rows
// from 40 minutes on must stand at rain x area.
constexpr double equilibrium_minutes = 40.0;

void write_plane(const std::string &overtype) {
  const std::string header = "north: 10\nsouth: 0\neast: 1000\nwest: 0\nrows: 1\ncols: 100\n";
  std::string mask = header, elev = header;
  for (int c = 0; c < plane_cols; ++c) {
    mask += c == 0 ? "1" : " 1";
    if (c > 0) elev += ' ';
    elev += std::to_string(10.0 - 0.01 * plane_dx * c);
  }
  tolva_test::write_file("mask.asc", mask + "\n");
  tolva_test::write_file("elev.asc", elev + "\n");
  tolva_test::write_file("p.prj",
                         "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\n"
                         "summary run.sum\noutlet_hydro run.otl\ngridsize 10\nrows 1\ncols 100\n"
                         "outrow 1\noutcol 100\noutslope 0.01\nmanning_n 0.05\novertype " +
                             overtype +
                             "\ntimestep 2\ntot_time 60\nhyd_freq 1\nstart_date 2000 3 1\n"
                             "start_time 12 0\nprecip_unif\nrain_intensity 400\n"
                             "rain_duration 60\nquiet\n");
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

TEST_F(plane_run_test, every_row_at_equilibrium_is_rain_times_area) {
  for (const char *overtype : {"ade-pc", "ade", "explicit"}) {
    SCOPED_TRACE(overtype);
    write_plane(overtype);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;

    std::istringstream rows(tolva_test::read_file("run.otl"));
    double minutes = 0.0, q = 0.0;
    int count = 0, settled = 0;
    while (rows >> minutes >> q) {
      ++count;
      if (minutes < equilibrium_minutes - 1e-9) continue;
      ++settled;
      EXPECT_NEAR(q, rain_times_area, 0.005 * rain_times_area) << "row at minute " << minutes;
    }
    EXPECT_EQ(count, 61);  // minutes 0 to 60
    EXPECT_EQ(settled, 21);

    const std::string summary = tolva_test::read_file("run.sum");
    EXPECT_NEAR(number_after(summary, "Event peak discharge (cubic meters per second):"),
                rain_times_area, 0.005 * rain_times_area);
    EXPECT_NEAR(number_after(summary, "volume of rainfall to overland:"), rain_times_area * 3600.0,
                0.1);
    EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 1e-4);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 1e-4);
  }
}

// A 1 x 30 plane of 10 m cells falling 1 % towards the outlet at its east
// end, with a hollow: lake 1 on cells 16-18 (ground 8.0 m, level 8.3 m)
// behind a sill, cell 19 at 8.55 m; cells 1-15 fall from 10.0 to 8.6 m
// towards it, cells 19-30 from 8.55 to 7.45 m towards the outlet. An hour
// of 50 mm/h (150 m3 on the plane), then eleven dry hours to drain. The
// water-surface series covers every cell.
constexpr int lake_cols = 30;
constexpr double lake_dx = 10.0;
constexpr double lake_start = 8.3;  // m
constexpr double lake_ground = 8.0;
constexpr double sill = 8.55;
constexpr double lake_n = 0.05;
constexpr double lake_rain = 50.0;  // mm/h

double lake_plane_ground(int k) {  // cell 1..30
  if (k <= 15) return 8.6 + 0.01 * lake_dx * (15 - k);
  if (k <= 18) return lake_ground;
  return sill - 0.01 * lake_dx * (k - 19);
}

void write_lake_plane(const std::string &overtype) {
  const std::string header = "north: 10\nsouth: 0\neast: 300\nwest: 0\nrows: 1\ncols: 30\n";
  std::string mask = header, elev = header, lake = header, where = "30\n";
  for (int k = 1; k <= lake_cols; ++k) {
    if (k > 1) {
      mask += ' ';
      elev += ' ';
      lake += ' ';
    }
    mask += '1';
    elev += std::to_string(lake_plane_ground(k));
    lake += k >= 16 && k <= 18 ? '1' : '0';
    where += "1 ";
    where += std::to_string(k);
    where += '\n';
  }
  tolva_test::write_file("mask.asc", mask + "\n");
  tolva_test::write_file("elev.asc", elev + "\n");
  tolva_test::write_file("lake.asc", lake + "\n");
  tolva_test::write_file("lake.dat", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 8.3 90.0\n");
  tolva_test::write_file("wse.loc", where);
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 10\nrows 1\ncols 30\noutrow 1\noutcol 30\n"
      "outslope 0.01\nmanning_n 0.05\novertype " +
          overtype +
          "\ntimestep 2\ntot_time 720\nhyd_freq 1\nstart_date 2000 3 1\nstart_time 12 0\n"
          "precip_unif\nrain_intensity 50\nrain_duration 60\noverland_lake_map lake.asc\n"
          "overland_lake_file lake.dat\noverland_wse_location wse.loc\noverland_wse wse.out\n"
          "quiet\n");
}

// Head over the sill that passes discharge q (m3/s) from the lake: the sill
// cell drains down the 1 % slope at Manning normal depth h, and the face from
// the lake carries Manning flow at the head d on the slope (d - h) / dx.
double spill_head(double q) {
  const double unit = q / lake_dx;
  const double h = std::pow(unit * lake_n / std::sqrt(0.01), 0.6);
  double lo = h, hi = 1.0;
  for (int k = 0; k < 200; ++k) {
    const double d = 0.5 * (lo + hi);
    const double passed = std::pow(d, 5.0 / 3.0) / lake_n * std::sqrt((d - h) / lake_dx);
    (passed > unit ? hi : lo) = d;
  }
  return hi;
}

TEST_F(plane_run_test, a_lake_fills_to_its_sill_and_passes_what_comes_in_beyond) {
  // At most the rain on the lake and the plane above it reaches the lake.
  const double inflow = lake_rain / 3600000.0 * 18 * lake_dx * lake_dx;  // m3/s
  const double highest = sill + spill_head(inflow);
  const double rain = lake_rain / 1000.0 * lake_cols * lake_dx * lake_dx;  // m3 in the hour
  const double start_volume = (lake_start - lake_ground) * 3 * lake_dx * lake_dx;
  for (const char *overtype : {"ade", "explicit", "ade-pc"}) {
    SCOPED_TRACE(overtype);
    write_lake_plane(overtype);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;

    std::istringstream rows(tolva_test::read_file("wse.out"));
    double minutes = 0.0, top = 0.0, before = lake_start;
    int count = 0;
    while (rows >> minutes) {
      std::vector<double> w(lake_cols + 1);
      for (int k = 1; k <= lake_cols; ++k) rows >> w[k];
      ASSERT_TRUE(rows) << "row at minute " << minutes;
      ++count;
      const double level = w[17];
      SCOPED_TRACE(minutes);
      EXPECT_GE(level, lake_start - 1e-9);
      EXPECT_LE(level, highest);
      top = std::max(top, level);
      // While only rain and the plane above feed it, the lake does not fall.
      if (minutes <= 50.0) {
        EXPECT_GE(level, before - 1e-9);
      }
      before = level;
      EXPECT_EQ(w[16], level);
      EXPECT_EQ(w[18], level);
      // A cell stands at the lake's level only when the lake holds it, and
      // the lake holds no cell whose ground lies above its level: the sill
      // stays the rim the lake spills over, downhill.
      for (int k = 1; k <= lake_cols; ++k) {
        if (k >= 16 && k <= 18) continue;
        EXPECT_GE(w[k], lake_plane_ground(k) - 1e-9) << "cell " << k;
        if (std::fabs(w[k] - level) < 1e-7) {
          EXPECT_LT(lake_plane_ground(k), level) << "cell " << k;
        }
      }
      if (level > sill + 1e-4) {
        EXPECT_LT(w[19], level - 1e-4);
      }
    }
    EXPECT_EQ(count, 721);  // minutes 0 to 720
    EXPECT_GT(top, sill);   // it filled and spilled

    const std::string summary = tolva_test::read_file("run.sum");
    EXPECT_NEAR(number_after(summary, "volume of rainfall to overland:"), rain, 0.05);
    const double lake_end = number_after(summary, "Final volume in overland lakes=");
    // The lake ends on its own three cells at the level the last row shows.
    EXPECT_NEAR(lake_end, (before - lake_ground) * 3 * lake_dx * lake_dx, 0.01);
    const double passed_on = rain - (lake_end - start_volume);
    EXPECT_NEAR(number_after(summary, "Total amount of discharge="), passed_on, 0.005 * passed_on);
    EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Overland lake mass bal error m^3:")), 1e-4 * rain);
  }
}

// A 3 x 5 grid of 10 m cells whose middle row falls east from 8.5 m; lake 1
// holds its cell (2, 2) (ground 8.0 m) at 8.3 m behind a dike on its east
// side, with a low spot whose crest (8.1 m) lies below that level, above
// cell (2, 3) at 7.0 m. Half an hour of 1 mm/h.
void write_dike_lake(const std::string &overtype) {
  const std::string header = "north: 30\nsouth: 0\neast: 50\nwest: 0\nrows: 3\ncols: 5\n";
  const double ground[5] = {8.5, 8.0, 7.0, 6.9, 6.8};
  std::string mask = header, elev = header, lake = header, dike = header;
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 5; ++k) {
      const char *end = k == 5 ? "\n" : " ";
      const bool middle = i == 2;
      mask += std::string("1") + end;
      elev += std::to_string(ground[k - 1] + (middle ? 0.0 : 2.0)) + end;
      lake += std::string(middle && k == 2 ? "1" : "0") + end;
      dike += std::string(middle && k == 2 ? "2" : (middle && k == 3 ? "8" : "0")) + end;
    }
  tolva_test::write_file("mask.asc", mask);
  tolva_test::write_file("elev.asc", elev);
  tolva_test::write_file("lake.asc", lake);
  tolva_test::write_file("dike.asc", dike);
  tolva_test::write_file("lake.dat", "TOLVA_OVERLAND_LAKE_FILE\nLAKE 1 8.3 90.0\n");
  tolva_test::write_file("spots.dat", "LOWSPOT\nSPOT 2 2 2 1.0 8.1\n");
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 10\nrows 3\ncols 5\noutrow 2\noutcol 5\n"
      "outslope 0.01\nmanning_n 0.05\novertype " +
          overtype +
          "\ntimestep 5\ntot_time 30\nhyd_freq 1\nstart_date 2000 3 1\nstart_time 12 0\n"
          "precip_unif\nrain_intensity 1\nrain_duration 30\noverland_lake_map lake.asc\n"
          "overland_lake_file lake.dat\ndike_map dike.asc\nlowspot_file spots.dat\nquiet\n");
}

TEST_F(plane_run_test, a_lake_at_its_starting_level_gives_a_low_spot_below_it_no_water) {
  for (const char *overtype : {"ade", "explicit"}) {
    SCOPED_TRACE(overtype);
    write_dike_lake(overtype);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string summary = tolva_test::read_file("run.sum");
    const double rain = number_after(summary, "Total amount of precip=");
    EXPECT_NEAR(rain, 0.001 / 2 * 15 * 100.0, 0.01);
    // Only rain left through the outlet; the lake kept its 30 m3.
    EXPECT_LE(number_after(summary, "Total amount of discharge="), rain);
    EXPECT_NEAR(number_after(summary, "Final volume in overland lakes="), 0.3 * 100.0, 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
  }
}

}  // namespace
