// The tolva program on a one-row plane under each overland scheme: 100 cells
// of 10 m falling 1 % towards the outlet at the east end, impervious, under an
// hour of 400 mm/h. Once at equilibrium every hydrograph row and the event
// peak equal rain x area, and the balances close.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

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

}  // namespace
