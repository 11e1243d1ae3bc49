// The tolva program on a pipe network fed by a steady storm: a 3 x 3 grid of
// 35.73 m cells under 100 mm/h drains to a street inlet in its middle cell,
// which feeds a superlink of twelve 50 m pipes (0.6 m, n 0.013) to an outlet
// whose water leaves the model. After three hours of rain the printed
// results show what the pipes carried: the last pipe passes the inlet's
// flow, the middle pipes run at Manning's normal depth, the summary's pipe
// lines balance with no solver error, and the water the summary says the
// pipes hold is the water of the heads the head file prints. An outlet onto
// the surface set above its pipe's end gives the pipes no water back.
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

constexpr double pi = 3.14159265358979323846;
constexpr double diameter = 0.6, roughness = 0.013, length = 50.0;
constexpr int pipes = 12;
constexpr double top_invert = 98.0;

class superlink_steady_run_test : public tolva_test::temp_dir_test {};

// Water area of a circular pipe at depth y (a slot of 1 % of the diameter
// above the crown).
double circle_area(double y) {
  const double d = diameter;
  if (y >= d) return pi * d * d / 4.0 + 0.01 * d * (y - d);
  const double theta = 2.0 * std::acos(1.0 - 2.0 * std::max(y, 0.0) / d);
  return d * d / 8.0 * (theta - std::sin(theta));
}

// Manning's normal depth of the partly full pipe, by bisection.
double manning_depth(double slope, double q) {
  const double d = diameter;
  const auto flow = [&](double y) {
    const double theta = 2.0 * std::acos(1.0 - 2.0 * y / d);
    const double a = d * d / 8.0 * (theta - std::sin(theta)), p = d * theta / 2.0;
    return a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(slope) / roughness;
  };
  double lo = 0.0, hi = 0.938 * d;
  for (int i = 0; i < 200; i++) ((flow(0.5 * (lo + hi)) < q) ? lo : hi) = 0.5 * (lo + hi);
  return 0.5 * (lo + hi);
}

double invert(double slope, int k) {
  return top_invert - slope * length * (k - 1);
}

// The outlet leaves the model (type 11), or with `outlet` 888 pours onto
// its cell, its invert `raised` m above the last node's.
void write_project(double slope, int step, int outlet = 11, double raised = 0.0) {
  const std::string header = "north: 107.19\nsouth: 0\neast: 107.19\nwest: 0\nrows: 3\ncols: 3\n";
  tolva_test::write_file("mask.asc", header + "1 1 1\n1 1 1\n1 1 1\n");
  // Every cell falls towards the middle one.
  tolva_test::write_file("elev.asc",
                         header + "100.6 100.5 100.6\n100.5 100.0 100.5\n100.6 100.5 100.6\n");
  char line[200];
  std::string net = "SJUNC 1 100.0 98.0 1.0 3 2 2 0.6 0.6\n";
  std::snprintf(line, sizeof line, "SJUNC 2 %.4f %.4f 1.0 %d 3 3 0 0\n",
                invert(slope, pipes + 1) + 3.0, invert(slope, pipes + 1) + raised, outlet);
  net += line;
  net += "CONNECT 1 1 2\nSLINK 1 12\n";
  for (int k = 1; k <= pipes + 1; k++) {
    std::snprintf(line, sizeof line, "NODE %d %.4f %.4f %.1f 0 3 3 0 0\n", k,
                  invert(slope, k) + 3.0, invert(slope, k), k > 1 && k <= pipes ? 0.5 : 0.0);
    net += line;
  }
  for (int k = 1; k <= pipes; k++) {
    std::snprintf(line, sizeof line, "PIPE %d 1 0.6 0 %.4f 0.013 50 0 0\n", k, slope);
    net += line;
  }
  tolva_test::write_file("p.sl", net);
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 35.73\nrows 3\ncols 3\noutrow 1\noutcol 1\n"
      "outslope 0.0001\nmanning_n 0.02\ntimestep " +
          std::to_string(step) +
          "\ntot_time 180\nhyd_freq 10\nstart_date 2000 6 1\nstart_time 12 0\n"
          "precip_unif\nrain_intensity 100\nrain_duration 180\nstorm_sewer p.sl\n"
          "pipe_flow pipe.flw\npipe_head pipe.hd\nquiet\n");
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

// The values of the superlink's line in the last block of a pipe file.
std::vector<double> last_block(const std::string &file) {
  const std::string text = tolva_test::read_file(file);
  const std::size_t at = text.rfind("TS    ");
  std::istringstream in(text.substr(text.find('\n', at) + 1));
  int count = 0, one = 0;
  in >> count;
  std::vector<double> values(count);
  for (double &v : values) in >> one >> v;
  return values;
}

TEST_F(superlink_steady_run_test, the_printed_pipe_results_hold_the_water_the_pipes_carry) {
  struct row {
    double slope;
    int step;
  };
  for (const row &r : {row{0.005, 10}, row{0.02, 10}, row{0.02, 60}, row{0.04, 60}}) {
    SCOPED_TRACE(testing::Message() << "slope " << r.slope << ", steps of " << r.step << " s");
    write_project(r.slope, r.step);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string sum = tolva_test::read_file("run.sum");

    // The inlet's flow in the last call (the last row of
    // "superlink_flows.out") leaves through the last pipe; the middle pipes
    // run at normal depth.
    std::istringstream calls(tolva_test::read_file("superlink_flows.out"));
    std::string last;
    for (std::string text; std::getline(calls, text);) last = text;
    std::istringstream row_values(last);
    int call = 0;
    double v_in = 0.0, v_out = 0.0, inflow = 0.0;
    row_values >> call >> v_in >> v_out >> inflow;
    EXPECT_NEAR(inflow, 0.3191, 0.01);
    const std::vector<double> flows = last_block("pipe.flw");
    ASSERT_EQ(flows.size(), 12u);
    EXPECT_NEAR(flows[11], inflow, 0.005 * inflow);
    const std::vector<double> heads = last_block("pipe.hd");
    ASSERT_EQ(heads.size(), 13u);
    const double yn = manning_depth(r.slope, inflow);
    for (int k = 5; k <= 9; k++)
      EXPECT_NEAR(heads[k - 1] - invert(r.slope, k), yn, 0.02 * yn) << "node " << k;

    // Into the pipes = out of the model + held, and no solver error.
    const double captured = number_after(sum, "Volume of overland to subsurface drains");
    const double held = number_after(sum, "Final volume in drains=");
    EXPECT_GT(captured, 3000.0);
    EXPECT_NEAR(number_after(sum, "Initial volume in drains=") + captured,
                number_after(sum, "Volume of subsurface drains out of the model") + held, 0.02);
    EXPECT_LT(std::fabs(number_after(sum, "Subsurface drain mass bal error m^3=")), 0.006);
    EXPECT_NE(
        sum.find("error of the superlink solver:                 0.0000 m3,   0.000000 percent"),
        std::string::npos);
    EXPECT_LT(std::fabs(number_after(sum, "Overall mass balance error =")), 0.001);

    // The water of the printed heads: each pipe its length times the mean of
    // its two nodes' areas, the manholes and the inlet superjunction their
    // plan areas times their depths.
    double water = 1.0 * (heads[0] - invert(r.slope, 1));
    for (int k = 1; k <= pipes; k++)
      water += length *
               (circle_area(heads[k - 1] - invert(r.slope, k)) +
                circle_area(heads[k] - invert(r.slope, k + 1))) /
               2.0;
    for (int k = 2; k <= pipes; k++) water += 0.5 * (heads[k - 1] - invert(r.slope, k));
    EXPECT_NEAR(held, water, 0.01 * water);
  }
}

// An outlet onto the surface whose invert stands 0.3 m above its pipe's end
// holds no water to give back: the pipe end fills behind it, and what the
// inlet took in pours onto the outlet's cell or stays in the pipes.
TEST_F(superlink_steady_run_test, an_outlet_above_its_pipe_gives_the_pipes_no_water) {
  write_project(0.01, 10, 888, 0.3);
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string sum = tolva_test::read_file("run.sum");
  const double captured = number_after(sum, "Volume of overland to subsurface drains");
  const double poured = number_after(sum, "Volume of subsurface drains to overland");
  const double held = number_after(sum, "Final volume in drains=");
  EXPECT_GT(captured, 3000.0);
  EXPECT_GT(poured, 0.9 * captured);
  // The pipe end below the outlet's invert holds at least its half pipe
  // under 0.3 m of water (25 m of a 0.6 m pipe flowing half full).
  EXPECT_GT(held, 25.0 * circle_area(0.3));
  EXPECT_NEAR(number_after(sum, "Initial volume in drains=") + captured, poured + held, 0.02);
  EXPECT_LT(std::fabs(number_after(sum, "Overall mass balance error =")), 0.001);
}

}  // namespace
