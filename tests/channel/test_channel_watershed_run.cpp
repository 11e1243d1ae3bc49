// The tolva program on a small watershed with a stream: a 3 x 3 grid of
// 10 m cells whose middle row is a one-link stream, under two hours of
// uniform rain on a soil that takes in almost nothing. The outlet reaches
// rain x area, and the run ends by itself once land and channel are drained.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "test_support.h"

namespace {

class channel_watershed_run_test : public tolva_test::temp_dir_test {};

std::string grid(const std::string &rows) {
  return "north: 30\nsouth: 0\neast: 30\nwest: 0\nrows: 3\ncols: 3\n" + rows;
}

void write_project() {
  std::string elev;
  char text[128];
  for (int i = 1; i <= 3; i++) {
    // The land falls east at 1 % and towards the stream in the middle row.
    for (int j = 1; j <= 3; j++) {
      std::snprintf(text, sizeof text, "%s%.3f", j > 1 ? " " : "",
                    101.0 - 0.1 * j + (i == 2 ? 0.0 : 0.2));
      elev += text;
    }
    elev += "\n";
  }
  tolva_test::write_file("mask.asc", grid("1 1 1\n1 1 1\n1 1 1\n"));
  tolva_test::write_file("elev.asc", grid(elev));
  for (const auto &[name, value] : {std::pair{"ks.asc", "0.005"}, std::pair{"hc.asc", "1.0"},
                                    std::pair{"phi.asc", "0.4"}, std::pair{"th.asc", "0.3"}})
    tolva_test::write_file(
        name, grid(std::string(value) + " " + value + " " + value + "\n" + value + " " + value +
                   " " + value + "\n" + value + " " + value + " " + value + "\n"));
  std::string chan =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 1\nMAXNODES 4\nCONNECT 1 0 0\n"
      "LINK 1\nDX 10\nNODES 4\nMANNINGS_N 0.035\nTRAPEZOID\n";
  for (int p = 1; p <= 4; p++) {
    std::snprintf(text, sizeof text, "NODE %d\nELEV %.6f\n", p, 100.0 - 0.1 * (p - 0.5));
    chan += text;
    if (p == 1) chan += "XSEC\nBOTTOM_WIDTH 1\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n";
  }
  tolva_test::write_file("s.chn", chan);
  tolva_test::write_file("s.gst",
                         "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
                         "CELLIJ 2 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
                         "CELLIJ 2 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
                         "CELLIJ 2 3\nNUMNODES 1\nLINKNODE 1 3 1.0\n");
  tolva_test::write_file("p.prj",
                         "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\n"
                         "summary run.sum\noutlet_hydro run.otl\ngridsize 10\nrows 3\ncols 3\n"
                         "outrow 2\noutcol 3\noutslope 0.01\nmanning_n 0.05\ntimestep 5\n"
                         "tot_time 600\nhyd_freq 1\nqout_cfs\nstart_date 2000 3 1\n"
                         "start_time 12 0\nprecip_unif\nrain_intensity 50\nrain_duration 120\n"
                         "chan_explic\nchannel_input s.chn\nstream_cell s.gst\n"
                         "green_ampt\nconductivity ks.asc\ncapillary hc.asc\nporosity phi.asc\n"
                         "moisture th.asc\nquiet\n");
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

TEST_F(channel_watershed_run_test, outlet_reaches_rain_times_area_and_the_run_ends_when_drained) {
  write_project();
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Rainfall for this event has ended.\n"), std::string::npos);

  // Discharge in cfs at the end of the rain, against 50 mm/h on 900 m2.
  std::istringstream rows(tolva_test::read_file("run.otl"));
  double minutes = 0.0, q = 0.0, q_end_of_rain = -1.0, last_minutes = 0.0;
  while (rows >> minutes >> q) {
    if (std::abs(minutes - 120.0) < 1e-9) q_end_of_rain = q;
    last_minutes = minutes;
  }
  const double expected = 50.0 / 1000.0 / 3600.0 * 900.0 * 35.3147;
  EXPECT_NEAR(q_end_of_rain, expected, 0.01 * expected);
  EXPECT_LT(last_minutes, 600.0);  // ended by the runoff test, not by the clock

  const std::string summary = tolva_test::read_file("run.sum");
  EXPECT_NE(summary.find("Rainfall for this event ended. Runoff is complete\n"), std::string::npos);
  const double rain = number_after(summary, "volume of rainfall to overland:");
  EXPECT_NEAR(rain, 90.0, 0.05);
  EXPECT_LT(number_after(summary, "final volume in channels (cu. m):"), 1e-4 * rain);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
}

}  // namespace
