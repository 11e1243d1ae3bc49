// The tolva program on a surcharged pipe network: a 3 x 3 grid of 100 m
// cells under an hour of 200 mm/h ponds its water on its north row, where
// three street inlets feed 0.4 m pipes to a junction and on to an outlet
// whose water leaves the model. The pipes run full and the heads rise above
// the ground. With "high_head_release" the water above the ground returns to
// the cells; without it, it stays in the network. Either way the summary
// shows every cubic metre captured as gone out, returned or held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "test_support.h"

namespace {

class superlink_surcharge_run_test : public tolva_test::temp_dir_test {};

void write_project(bool release) {
  const std::string header = "north: 300\nsouth: 0\neast: 300\nwest: 0\nrows: 3\ncols: 3\n";
  tolva_test::write_file("mask.asc", header + "1 1 1\n1 1 1\n1 1 1\n");
  tolva_test::write_file("elev.asc",
                         header + "100.0 100.0 100.0\n101.0 101.0 101.0\n101.5 101.5 101.5\n");
  std::string net;
  for (int s = 1; s <= 3; s++)
    net += "SJUNC " + std::to_string(s) + " 100.0 98.0 1.0 1 1 " + std::to_string(s) + " 0.6 0.6\n";
  net += "SJUNC 4 101.0 97.5 1.5 0 2 2 0 0\nSJUNC 5 101.5 96.0 1.0 11 3 3 0 0\n";
  for (int l = 1; l <= 3; l++)
    net += "CONNECT " + std::to_string(l) + " " + std::to_string(l) + " 4\nSLINK " +
           std::to_string(l) +
           " 2\n"
           "NODE 1 100.0 98.0 0 0 1 1 0 0\nNODE 2 100.5 97.75 0.8 0 2 2 0 0\n"
           "NODE 3 101.0 97.5 0 0 2 2 0 0\n"
           "PIPE 1 1 0.4 0 0.01 0.013 25 0 0\nPIPE 2 1 0.4 0 0.01 0.013 25 0 0\n";
  net +=
      "CONNECT 4 4 5\nSLINK 4 3\n"
      "NODE 1 101.0 97.5 0 0 2 2 0 0\nNODE 2 101.2 97.0 0.8 0 2 3 0 0\n"
      "NODE 3 101.4 96.5 0.8 0 3 3 0 0\nNODE 4 101.5 96.0 0 0 3 3 0 0\n"
      "PIPE 1 1 0.4 0 0.01 0.013 50 0 0\nPIPE 2 1 0.4 0 0.01 0.013 50 0 0\n"
      "PIPE 3 1 0.4 0 0.01 0.013 50 0 0\n";
  tolva_test::write_file("p.sl", net);
  tolva_test::write_file(
      "p.prj", std::string("TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\n") +
                   "summary run.sum\noutlet_hydro run.otl\ngridsize 100\nrows 3\ncols 3\n"
                   "outrow 3\noutcol 3\noutslope 0.0001\nmanning_n 0.03\ntimestep 10\n"
                   "tot_time 150\nhyd_freq 5\nstart_date 2000 6 1\nstart_time 12 0\n"
                   "precip_unif\nrain_intensity 200\nrain_duration 60\nstorm_sewer p.sl\n"
                   "pipe_head pipe.hd\nquiet\n" +
                   (release ? "high_head_release\n" : ""));
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

// The highest head printed for node `node` of superlink `link`.
double highest_head(int link, int node) {
  std::istringstream in(tolva_test::read_file("pipe.hd"));
  double highest = -1e300;
  int l = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("TS", 0) == 0) {
      l = 0;
      continue;
    }
    std::istringstream values(line);
    int count = 0, one = 0;
    if (!(values >> count)) continue;
    l++;
    double v = 0.0;
    for (int k = 1; k <= count && values >> one >> v; k++)
      if (l == link && k == node) highest = std::max(highest, v);
  }
  return highest;
}

TEST_F(superlink_surcharge_run_test, every_captured_cubic_metre_goes_out_returns_or_stays) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "with high_head_release" : "without high_head_release");
    write_project(release);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string sum = tolva_test::read_file("run.sum");
    const double captured = number_after(sum, "Volume of overland to subsurface drains");
    const double returned = number_after(sum, "Volume of subsurface drains to overland");
    const double out = number_after(sum, "Volume of subsurface drains out of the model");
    const double held = number_after(sum, "Final volume in drains=");
    const double start = number_after(sum, "Initial volume in drains=");
    ASSERT_GT(captured, 1000.0);
    // The junction's downstream pipe runs pressurised, above its crown.
    EXPECT_GT(highest_head(4, 2) - 97.0, 0.4);
    EXPECT_NEAR(start + captured, out + returned + held, 0.001 * captured);
    EXPECT_NEAR(start + captured, out + returned + held, 0.03);
    if (release)
      EXPECT_GT(returned, 0.01 * captured);
    else
      EXPECT_EQ(returned, 0.0);
    EXPECT_LT(std::fabs(number_after(sum, "Subsurface drain mass bal error m^3=")), 0.006);
    EXPECT_NE(
        sum.find("error of the superlink solver:                 0.0000 m3,   0.000000 percent"),
        std::string::npos);
    EXPECT_LT(std::fabs(number_after(sum, "Overall mass balance error =")), 0.001);
    EXPECT_EQ(sum.find("-The pipe network's solver corrected"), std::string::npos);
  }
}

}  // namespace
