// XY boundary input of an inset model: the point files in their ID and
// coordinate forms and the two stream files, the refusal of files that are
// missing, of the wrong kind or short, the interpolated groundwater cells with
// their weights, and the heads the groundwater step imposes with the water
// they give and take.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using std::string;

class xy_input_test : public output_test_base {
 protected:
  void TearDown() override {
    ts_free_all();
    output_test_base::TearDown();
  }
  xy_input &xy() { return s->run_params.xy_input; }
  // Reads `text` as an overland (ID form) or interpolation (coordinate form)
  // point file; keeps the console text.
  void read_points(const string &text, const char *header, bool id_form) {
    tolva_test::write_file("bdy.xy", text);
    testing::internal::CaptureStdout();
    if (id_form)
      xy().read_bdy_file("bdy.xy", "overland", header, xy().ovpts, xy().num_ovpts, true);
    else
      xy().read_bdy_file("bdy.xy", "groundwater", header, xy().gw_coord_pts, xy().num_gw_coord_pts,
                         false);
    out = testing::internal::GetCapturedStdout();
  }
  string out;
};

const char *const ov_file =
    "XY_OV_DEPTH\n3\nDATE       TIME \t         1         5         9\n"
    "2000 03 01 12 00\t     0.100     0.200     0.300\n"
    "2000 03 01 13 00\t     0.300     0.400     0.500\n"
    "END_TS\n";

TEST_F(xy_input_test, an_overland_file_gives_cells_and_series) {
  read_points(ov_file, "XY_OV_DEPTH", true);
  ASSERT_EQ(global_error.error_flag, 0) << out;
  ASSERT_EQ(xy().num_ovpts, 3);
  const int cells[] = {1, 5, 9};
  const double t = julian_date(2000, 3, 1, 12, 30, 0.0);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(xy().ovpts[k].cell, cells[k]);
    ASSERT_NE(xy().ovpts[k].series, nullptr);
    EXPECT_NEAR(ts_value(t, xy().ovpts[k].series), 0.2 + 0.1 * k, 1e-8);
  }
}

TEST_F(xy_input_test, an_interpolation_file_gives_positions_and_passes_the_head_test) {
  const string text =
      "XY_GW_HEAD_INTERP\n2\nX                 \t         10.000         30.000\n"
      "Y                 \t          5.000          7.000\n"
      "2000 03 01 12 00\t   101.0000   102.0000\nEND_TS\n";
  read_points(text, "XY_GW_HEAD_INTERP", false);
  ASSERT_EQ(global_error.error_flag, 0) << out;
  ASSERT_EQ(xy().num_gw_coord_pts, 2);
  EXPECT_DOUBLE_EQ(xy().gw_coord_pts[1].x, 30.0);
  EXPECT_DOUBLE_EQ(xy().gw_coord_pts[1].y, 7.0);
  EXPECT_DOUBLE_EQ(ts_value(0.0, xy().gw_coord_pts[1].series), 102.0);
  // The head card compares only its own length of the header.
  tolva_test::write_file("heads.xy",
                         "XY_GW_HEAD_INTERP\n1\nDATE TIME 4\n2000 03 01 12 00 50.0\nEND_TS\n");
  xy().read_bdy_file("heads.xy", "groundwater", "XY_GW_HEAD", xy().gwpts, xy().num_gwpts, true);
  EXPECT_EQ(xy().num_gwpts, 1);
  EXPECT_EQ(xy().gwpts[0].cell, 4);
}

TEST_F(xy_input_test, a_file_without_points_is_a_warning) {
  read_points("XY_OV_DEPTH\n0\n", "XY_OV_DEPTH", true);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(xy().num_ovpts, 0);
  EXPECT_NE(out.find("Warning: No points in overland xy boundary input file.\n"), string::npos)
      << out;
}

TEST_F(xy_input_test, missing_wrong_or_short_files_stop_the_run) {
  struct bad_case {
    const char *name;
    const char *text;  // null: no file
    const char *message;
  };
  const bad_case cases[] = {
      {"missing", nullptr, "Error: unable to open overland xy boundary input file.\n"},
      {"header", "XY_GW_HEAD\n1\nDATE TIME 1\n", "File header does not match XY_OV_DEPTH.\n"},
      {"no count", "XY_OV_DEPTH\n\n", "does not give its number of points"},
      {"short ID line", "XY_OV_DEPTH\n3\nDATE TIME 1 2\n2000 03 01 12 00 1 2 3\nEND_TS\n",
       "gives fewer IDs than points"},
      {"short value row", "XY_OV_DEPTH\n2\nDATE TIME 1 2\n2000 03 01 12 00 0.1\nEND_TS\n",
       "has a row that is not five integers and 2 numbers"},
      {"no rows", "XY_OV_DEPTH\n2\nDATE TIME 1 2\nEND_TS\n", "holds no rows of values"},
      // A depth no watershed holds (a typo) would run the solvers on it.
      {"depth beyond any",
       "XY_OV_DEPTH\n2\nDATE TIME 1 2\n2000 03 01 12 00 0.1 0.2\n"
       "2000 03 01 18 00 0.1 90200902000\nEND_TS\n",
       "gives 9.02009e+10 m for point 2, beyond the 100000 m a depth or head can be"},
      // A typo'd count is refused before it sizes the points.
      {"count beyond the file", "XY_OV_DEPTH\n4500500.000\nDATE TIME 1 2\nEND_TS\n",
       "Error: the overland xy boundary input file bdy.xy gives more points than it holds (line "
       "2).\n"},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.name);
    global_error = error_record{};
    std::remove("bdy.xy");
    if (b.text != nullptr) {
      read_points(b.text, "XY_OV_DEPTH", true);
    } else {
      testing::internal::CaptureStdout();
      xy().read_bdy_file("bdy.xy", "overland", "XY_OV_DEPTH", xy().ovpts, xy().num_ovpts, true);
      out = testing::internal::GetCapturedStdout();
    }
    EXPECT_NE(out.find(b.message), string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(xy().num_ovpts, 0);
  }
  // A short coordinate line as well.
  global_error = error_record{};
  read_points("XY_GW_HEAD_INTERP\n2\nX 1.0 2.0\nY 3.0\n", "XY_GW_HEAD_INTERP", false);
  EXPECT_NE(out.find("gives fewer y values than points"), string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(xy_input_test, stream_files_give_points_with_positions_nodes_and_series) {
  tolva_test::write_file("st.xy",
                         "XY_STREAM_HYDROGRAPHS\n1\nX                 \t        100.500\n"
                         "Y                 \t        200.250\n"
                         "2000 03 01 12 00\t        1.2500\nEND_TS\n");
  // Two named series read before, and a time-series boundary file of two points.
  tolva_test::write_file("flows.ts",
                         "TOLVA_TS\ninflow_a\nABSOLUTE\n2000 3 1 12 0 3.0\nEND_TS\n"
                         "TOLVA_TS\ninflow_b\nABSOLUTE\n2000 3 1 12 0 4.0\nEND_TS\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_time_series_file("flows.ts"), 2);
  tolva_test::write_file("st.ts",
                         "TOLVA_XY_ST_BDY_TS\nTOLVA_TS\nXY 5.0 6.0\nTIMESERIES inflow_a\nEND_TS\n"
                         "TOLVA_TS\nLINKNODE 3 2\nTIMESERIES inflow_b\nEND_TS\n");
  xy().read_stream_bdy_file("st.xy");
  xy().read_stream_ts_bdy_file("st.ts");
  out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  // The stream file's points come first and are the ones the channel set-up ties.
  EXPECT_EQ(xy().num_stpts, 1);
  ASSERT_EQ(xy().stpts.count, 3);
  EXPECT_DOUBLE_EQ(xy().stpts[0].x, 100.5);
  EXPECT_DOUBLE_EQ(ts_value(0.0, xy().stpts[0].series), 1.25);
  EXPECT_DOUBLE_EQ(xy().stpts[1].y, 6.0);
  EXPECT_DOUBLE_EQ(ts_value(0.0, xy().stpts[1].series), 3.0);
  EXPECT_EQ(xy().stpts[2].link, 3);
  EXPECT_EQ(xy().stpts[2].node, 2);
  EXPECT_EQ(xy().stpts[2].linknode_given, 1);
  EXPECT_DOUBLE_EQ(ts_value(0.0, xy().stpts[2].series), 4.0);

  // A series that is not among the named ones stops the run.
  tolva_test::write_file("bad.ts", "TOLVA_XY_ST_BDY_TS\nTOLVA_TS\nTIMESERIES nowhere\nEND_TS\n");
  testing::internal::CaptureStdout();
  xy().read_stream_ts_bdy_file("bad.ts");
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("unable to find time series [nowhere]"), string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

// A 3 x 3 grid of cells 10 m apart with the interpolation points given; the
// cells of type 8 take their points' series.
class xy_interp_test : public xy_input_test {
 protected:
  void SetUp() override {
    xy_input_test::SetUp();
    for (int i = 1; i <= 9; ++i) {
      gwbound[i] = 0;
      x[i] = 10.0 * ((i - 1) % 3);
      y[i] = 10.0 * ((i - 1) / 3);
    }
  }
  // Interpolation points at the positions (px[k], py[k]) with constant heads.
  void points(std::initializer_list<std::pair<double, double>> at) {
    xy().gw_coord_pts.grow(static_cast<int>(at.size()));
    int k = 0;
    for (const auto &[px, py] : at) {
      xy_point &p = xy().gw_coord_pts[k];
      p.x = px;
      p.y = py;
      p.series = ts_new();
      p.series->count = 1;
      p.series->times = static_cast<double *>(std::calloc(1, sizeof(double)));
      p.series->values = static_cast<double *>(std::calloc(1, sizeof(double)));
      p.series->values[0] = 100.0 + k;
      ++k;
    }
    xy().num_gw_coord_pts = k;
  }
  void setup() {
    testing::internal::CaptureStdout();
    xy().setup_gw_interp_cells(gwbound, 9, x, y);
    out = testing::internal::GetCapturedStdout();
  }
  int gwbound[10] = {};
  double x[10] = {}, y[10] = {};
};

TEST_F(xy_interp_test, a_cell_uses_its_points_by_inverse_squared_distance) {
  gwbound[5] = 8;  // at (10, 10)
  points({{10.0, 0.0}, {30.0, 10.0}, {10.0, 13.0}});
  setup();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  EXPECT_EQ(gwbound[5], 2);
  ASSERT_EQ(xy().gwInterpPts.count, 1);
  const interp_point &p = xy().gwInterpPts[1];
  EXPECT_EQ(p.cell, 5);
  ASSERT_EQ(p.point_count, 3);
  // File order with at most five points; weights 1 / d^2.
  EXPECT_DOUBLE_EQ(p.weights[1], 1.0 / 100.0);
  EXPECT_DOUBLE_EQ(p.weights[2], 1.0 / 400.0);
  EXPECT_DOUBLE_EQ(p.weights[3], 1.0 / 9.0);
  // The head is the weighted mean of the points' heads 100, 101, 102.
  double head[10] = {}, storage[10] = {};
  for (int i = 1; i <= 9; ++i) storage[i] = 0.2;
  head[5] = 101.0;
  double gain = 0.0, loss = 0.0;
  xy().apply_gw_heads(head, storage, 10.0, gain, loss, 0.0);
  const double mean =
      (100.0 / 100.0 + 101.0 / 400.0 + 102.0 / 9.0) / (1.0 / 100.0 + 1.0 / 400.0 + 1.0 / 9.0);
  EXPECT_NEAR(head[5], mean, 1e-12);
  EXPECT_NEAR(gain, (mean - 101.0) * 100.0 * 0.2, 1e-9);
  EXPECT_EQ(loss, 0.0);
}

TEST_F(xy_interp_test, of_many_points_the_five_nearest_count_and_a_coinciding_one_rules) {
  gwbound[1] = 8;  // at (0, 0)
  points(
      {{70.0, 0.0}, {0.0, 0.0}, {50.0, 0.0}, {0.0, 20.0}, {60.0, 0.0}, {0.0, 30.0}, {0.0, 40.0}});
  setup();
  ASSERT_EQ(global_error.error_flag, 0) << out;
  const interp_point &p = xy().gwInterpPts[1];
  ASSERT_EQ(p.point_count, 5);
  // Ascending distance: 0 (raised to 1e-4), 20, 30, 40, 50.
  const double d[] = {1e-4, 20.0, 30.0, 40.0, 50.0};
  for (int m = 1; m <= 5; ++m) EXPECT_NEAR(p.weights[m], 1.0 / (d[m - 1] * d[m - 1]), 1e-6) << m;
  EXPECT_DOUBLE_EQ(p.weights[1], 1e8);
  double head[10] = {}, storage[10] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  double gain = 0.0, loss = 0.0;
  xy().apply_gw_heads(head, storage, 10.0, gain, loss, 0.0);
  EXPECT_NEAR(head[1], 101.0, 1e-6);  // the coinciding point's head
}

TEST_F(xy_interp_test, heads_of_the_points_give_and_take_water) {
  xy().gwpts.grow(2);
  xy().num_gwpts = 2;
  points({{0.0, 0.0}, {10.0, 0.0}});  // heads 100 and 101
  xy().gwpts[0] = xy_point{2, 0.0, 0.0, xy().gw_coord_pts[0].series};
  xy().gwpts[1] = xy_point{7, 0.0, 0.0, xy().gw_coord_pts[1].series};
  double head[10] = {}, storage[10] = {};
  head[2] = 99.0;   // rises 1 m
  head[7] = 103.0;  // falls 2 m
  storage[2] = 0.25;
  storage[7] = 0.1;
  double gain = -1.0, loss = -1.0;
  xy().apply_gw_heads(head, storage, 10.0, gain, loss, 0.0);
  EXPECT_DOUBLE_EQ(head[2], 100.0);
  EXPECT_DOUBLE_EQ(head[7], 101.0);
  EXPECT_DOUBLE_EQ(gain, 1.0 * 100.0 * 0.25);
  EXPECT_DOUBLE_EQ(loss, 2.0 * 100.0 * 0.1);
}

TEST_F(xy_interp_test, cells_without_points_and_points_outside_the_grid_are_refused) {
  gwbound[4] = 8;
  setup();
  EXPECT_NE(out.find("Error: groundwater boundary cell 4 has code 8"), string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);

  global_error = error_record{};
  gwbound[4] = 0;
  xy().gwpts.grow(1);
  xy().num_gwpts = 1;
  xy().gwpts[0].cell = 10;
  setup();
  EXPECT_NE(out.find("names cell 10, outside 1 to 9"), string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

}  // namespace
