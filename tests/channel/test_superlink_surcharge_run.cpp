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
#include <vector>

#include "exe_support.h"
#include "test_support.h"

namespace {

class superlink_surcharge_run_test : public tolva_test::temp_dir_test {};

void write_project(bool release, int minutes = 150) {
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
                   "tot_time " +
                   std::to_string(minutes) +
                   "\nhyd_freq 5\nstart_date 2000 6 1\nstart_time 12 0\n"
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

// The heads of every superlink in the last block of the head file.
std::vector<std::vector<double>> last_heads() {
  const std::string text = tolva_test::read_file("pipe.hd");
  std::istringstream in(text.substr(text.find('\n', text.rfind("TS    ")) + 1));
  std::vector<std::vector<double>> heads;
  for (std::string line; std::getline(in, line);) {
    std::istringstream values(line);
    int count = 0, one = 0;
    if (!(values >> count)) continue;
    heads.emplace_back(count);
    for (double &v : heads.back()) values >> one >> v;
  }
  return heads;
}

// Water area of a 0.4 m pipe at depth y, with a slot 1 % of its diameter
// wide above its crown.
double pipe_area(double y) {
  constexpr double d = 0.4, pi = 3.14159265358979323846;
  if (y >= d) return pi * d * d / 4.0 + 0.01 * d * (y - d);
  const double theta = 2.0 * std::acos(1.0 - 2.0 * std::max(y, 0.0) / d);
  return d * d / 8.0 * (theta - std::sin(theta));
}

TEST_F(superlink_surcharge_run_test, a_storm_stopped_at_its_peak_holds_the_water_of_its_heads) {
  // The run ends as the rain does, with the pipes full: the drains hold the
  // water of the printed heads, each pipe its length times the mean of its
  // nodes' areas, the manholes and superjunctions their plan areas times
  // their depths (a superjunction at the head of its first pipe's node).
  write_project(false, 60);
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  const std::vector<std::vector<double>> heads = last_heads();
  ASSERT_EQ(heads.size(), 4u);
  double water = 0.0;
  for (int l = 0; l < 3; l++) {
    const double inverts[3] = {98.0, 97.75, 97.5};
    water += 1.0 * (heads[l][0] - 98.0) + 0.8 * (heads[l][1] - 97.75);
    for (int k = 0; k < 2; k++)
      water += 25.0 *
               (pipe_area(heads[l][k] - inverts[k]) + pipe_area(heads[l][k + 1] - inverts[k + 1])) /
               2.0;
  }
  const double inverts[4] = {97.5, 97.0, 96.5, 96.0};
  water += 1.5 * (heads[3][0] - 97.5) + 0.8 * (heads[3][1] - 97.0) + 0.8 * (heads[3][2] - 96.5);
  for (int k = 0; k < 3; k++)
    water += 50.0 *
             (pipe_area(heads[3][k] - inverts[k]) + pipe_area(heads[3][k + 1] - inverts[k + 1])) /
             2.0;
  for (int k = 0; k < 3; k++) EXPECT_GT(heads[3][k] - inverts[k], 0.4) << k;
  const double held = number_after(tolva_test::read_file("run.sum"), "Final volume in drains=");
  EXPECT_NEAR(held, water, 0.01 * water);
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
