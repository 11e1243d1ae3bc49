// XY boundaries between two runs of the program: an outer plane writes the
// overland depths at the edge cells of an inset mask; an inset run on that
// sub-grid reads them as its boundary and, at steady state, reproduces the
// outer depths of the cells inside within 1 percent. A missing or short XY
// file stops the inset run with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "test_support.h"

namespace {

using std::string;

// A plane of 3 columns of 10 m cells falling 1 % to the south and 0.5 % to
// the east; the inset is its rows 8 to 14.
string grid(double north, int rows, const std::function<string(int, int)> &value) {
  char header[160];
  std::snprintf(header, sizeof header,
                "north: %g\nsouth: %g\neast: 30\nwest: 0\nrows: %d\ncols: 3\n", north,
                north - 10.0 * rows, rows);
  string t = header;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 3; ++c) t += value(r, c) + (c == 3 ? "\n" : " ");
  return t;
}

string elevation(int r, int c) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", 10.0 - 0.1 * (r - 1) - 0.05 * (c - 1));
  return text;
}

constexpr int inset_top = 8;  // first outer row of the inset
constexpr int inset_rows = 7;

// Four hours of 100 mm/h on a rough surface: steady flow, depths of a
// decimetre, well above the three decimals of the XY files.
const char *const common_cards =
    "gridsize 10\ncols 3\noutslope 0.01\nmanning_n 1.0\ntimestep 10\ntot_time 240\nhyd_freq 5\n"
    "map_freq 240\nstart_date 2000 3 1\nstart_time 12 0\nprecip_unif\nrain_intensity 100\n"
    "rain_duration 240\nquiet\n";

class xy_round_trip_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    const auto one = [](int, int) { return string("1"); };
    tolva_test::write_file("mask.asc", grid(200.0, 20, one));
    tolva_test::write_file("elev.asc", grid(200.0, 20, elevation));
    tolva_test::write_file("inset.msk", grid(200.0 - 10.0 * (inset_top - 1), inset_rows, one));
    tolva_test::write_file("inset_elev.asc",
                           grid(200.0 - 10.0 * (inset_top - 1), inset_rows,
                                [](int r, int c) { return elevation(r + inset_top - 1, c); }));
    tolva_test::write_file("outer.prj",
                           string("TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\n"
                                  "summary outer.sum\noutlet_hydro outer.otl\nrows 20\noutrow 20\n"
                                  "outcol 3\n") +
                               common_cards +
                               "xybdyoutput_mask inset.msk\nxybdyoutput_ovdep outer_ov.xy\n"
                               "write_ov_hotstart outer_depth.asc\n");
  }
  tolva_test::exe_result run_inset(const string &xy_file) {
    tolva_test::write_file(
        "inset.prj", string("TOLVAPROJECT\nwatershed_mask inset.msk\nelevation inset_elev.asc\n"
                            "summary inset.sum\noutlet_hydro inset.otl\nrows 7\noutrow 7\n"
                            "outcol 3\n") +
                         common_cards + "xybdyinput_ovdep " + xy_file +
                         "\nwrite_ov_hotstart inset_depth.asc\n");
    return tolva_test::run_tolva("inset.prj");
  }
};

// The values of a grid file written by the program, row by row.
std::vector<double> grid_values(const string &path) {
  std::istringstream in(tolva_test::read_file(path));
  string line;
  for (int i = 0; i < 6; ++i) std::getline(in, line);
  std::vector<double> v;
  double x = 0.0;
  while (in >> x) v.push_back(x);
  return v;
}

TEST_F(xy_round_trip_test, the_inset_reproduces_the_outer_depths_inside_its_boundary) {
  const tolva_test::exe_result outer = tolva_test::run_tolva("outer.prj");
  ASSERT_EQ(outer.status, 0) << outer.out;
  // 16 edge cells of the 7 x 3 inset, numbered as the inset numbers them.
  std::istringstream xy(tolva_test::read_file("outer_ov.xy"));
  string line;
  std::getline(xy, line);
  EXPECT_EQ(line, "XY_OV_DEPTH");
  std::getline(xy, line);
  EXPECT_EQ(line, "16");

  const tolva_test::exe_result inset = run_inset("outer_ov.xy");
  ASSERT_EQ(inset.status, 0) << inset.out;
  const std::vector<double> o = grid_values("outer_depth.asc");
  const std::vector<double> i = grid_values("inset_depth.asc");
  ASSERT_EQ(o.size(), 60u);
  ASSERT_EQ(i.size(), 21u);
  // The inset's inner cells: its rows 2 to 6 of column 2.
  for (int r = 2; r <= inset_rows - 1; ++r) {
    SCOPED_TRACE(r);
    const double outer_depth = o[static_cast<std::size_t>((r + inset_top - 2) * 3 + 1)];
    const double inset_depth = i[static_cast<std::size_t>((r - 1) * 3 + 1)];
    EXPECT_GT(outer_depth, 0.05);
    EXPECT_NEAR(inset_depth, outer_depth, 0.01 * outer_depth);
  }
  // The inset's own balance counts what its boundary cells gave and took.
  const string sum = tolva_test::read_file("inset.sum");
  const std::size_t at = sum.find("mass conservation error:");
  ASSERT_NE(at, string::npos);
  EXPECT_LT(std::fabs(std::stod(sum.substr(at + 24))), 1e-3);
}

TEST_F(xy_round_trip_test, a_missing_or_short_xy_file_stops_the_inset) {
  tolva_test::write_file("short.xy",
                         "XY_OV_DEPTH\n3\nDATE       TIME \t         1         2\n"
                         "2000 03 01 12 00\t     0.100     0.200\nEND_TS\n");
  struct bad_case {
    const char *file;
    const char *message;
  };
  const bad_case cases[] = {
      {"nowhere.xy", "Error: unable to open overland xy boundary input file.\n"},
      {"short.xy", "gives fewer IDs than points"},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.file);
    const tolva_test::exe_result r = run_inset(b.file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(b.message), string::npos) << r.out;
    EXPECT_EQ(r.out.find("Running...."), string::npos);
  }
}

}  // namespace
