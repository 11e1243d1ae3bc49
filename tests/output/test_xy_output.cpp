// XY output for an inset model: the cells and weights behind a point, the
// points and boundary of an inset mask, the stream links that cross it, the
// files' headers, dated rows and end line, and a stream output without a
// file name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output/xy_output_parts.h"
#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using std::string;

// This model: a 4 x 4 grid of 10 m cells over x 0..40, y 0..40, cell c
// holding depth c / 100.
class xy_output_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 4, 4, {}, 0.0, 0.0, 10.0);
    for (int c = 1; c <= 16; ++c) s->ov_depth[c] = c / 100.0;
    o->north = 40.0;
    o->west = 0.0;
    o->rows = o->cols = 4;
    o->cell_size = 10.0;
    o->cells = s->mask;
  }
  xy_out_point &add(double x, double y) {
    xy_out_point p;
    p.x = x;
    p.y = y;
    o->points.push_back(p);
    return o->points.back();
  }
  // Writes an inset mask of `rows` lines (x 10..10 + 10 cols, y 0..10 rows).
  void mask_file(int rows, int cols, const string &grid) {
    char header[160];
    std::snprintf(header, sizeof header,
                  "north: %d\nsouth: 0\neast: %d\nwest: 10\nrows: %d\ncols: %d\n", 10 * rows,
                  10 + 10 * cols, rows, cols);
    tolva_test::write_file("inset.msk", header + grid);
    copy_text(o->points_file, "inset.msk");
    o->mask_switch = 1;
  }
  // Ends the output files, as the end of a run does.
  void end_outputs() { o.reset(); }
  std::unique_ptr<xy_output> o = std::make_unique<xy_output>();
};

TEST_F(xy_output_test, points_take_the_cells_around_them) {
  struct point_case {
    const char *name;
    double x, y;
    int cells;     // cells used
    double value;  // depth at the point
    double own_weight;
  };
  const point_case cases[] = {
      // The centre of cell 6 (row 2, column 2): its own and the south-east
      // quarter's cells, its own at distance 0 weighing 1 / 1e-8.
      {"cell centre", 15.0, 25.0, 4, 0.06, 1e8},
      // The north-west quarter of cell 2 on the north edge: itself and its
      // west neighbour only, both 5 sqrt 2 .. 5 m away.
      {"north edge", 12.0, 38.0, 2, -1.0, 0.0},
      // Outside the active cells: the nearest one, alone.
      {"outside", 60.0, 35.0, 1, 0.04, 1.0},
  };
  for (const point_case &c : cases) add(c.x, c.y);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  xy_out_list_weights(*o);
  const string shown = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  for (std::size_t i = 0; i < 3; ++i) {
    const point_case &c = cases[i];
    const xy_out_point &p = o->points[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.cell_count, c.cells);
    if (c.value >= 0.0) {
      EXPECT_NEAR(xy_out_point_value(p, s->ov_depth), c.value, 1e-8);
      EXPECT_DOUBLE_EQ(p.weights[0], c.own_weight);
    }
  }
  // The edge point: cell 1 at (5, 35) and cell 2 at (15, 35).
  const xy_out_point &edge = o->points[1];
  EXPECT_EQ(edge.cells[0], 1);
  EXPECT_EQ(edge.cells[1], 2);
  const double w1 = 1.0 / (49.0 + 9.0), w2 = 1.0 / (9.0 + 9.0);
  EXPECT_NEAR(xy_out_point_value(edge, s->ov_depth), (0.01 * w1 + 0.02 * w2) / (w1 + w2), 1e-12);
  EXPECT_NE(shown.find("is not located in an active cell"), string::npos) << shown;
}

TEST_F(xy_output_test, an_inset_mask_gives_its_edge_cells_numbered_as_the_inset_does) {
  // A 3 x 3 inset whose centre cell is the only one not on its edge.
  mask_file(3, 3, "1 1 1\n1 1 1\n0 1 1\n");
  read_inset_mask_points(*o);
  ASSERT_EQ(global_error.error_flag, 0);
  // Inset cells 1..8 row by row; cell 5 (row 2, column 2) lies inside.
  const int ids[] = {1, 2, 3, 4, 6, 7, 8};
  ASSERT_EQ(o->points.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(o->points[i].id, ids[i]) << i;
  EXPECT_DOUBLE_EQ(o->points[0].x, 15.0);
  EXPECT_DOUBLE_EQ(o->points[0].y, 25.0);
  EXPECT_DOUBLE_EQ(o->points[6].x, 35.0);
  EXPECT_DOUBLE_EQ(o->points[6].y, 5.0);
  build_inset_boundary(*o);
  // Perimeter: 3 north + 3 east + 2 south + the step's 2 + 2 west.
  EXPECT_EQ(o->boundary.size(), 12u);

  xy_output single;
  copy_text(single.points_file, "one.msk");
  tolva_test::write_file("one.msk",
                         "north: 10\nsouth: 0\neast: 20\nwest: 10\nrows: 1\ncols: 1\n1\n");
  read_inset_mask_points(single);
  build_inset_boundary(single);
  EXPECT_EQ(single.points.size(), 1u);
  ASSERT_EQ(single.boundary.size(), 4u);
  // Clockwise from the north-west corner.
  EXPECT_DOUBLE_EQ(single.boundary[0].x0, 10.0);
  EXPECT_DOUBLE_EQ(single.boundary[0].y0, 10.0);
  EXPECT_DOUBLE_EQ(single.boundary[1].y1, 0.0);
  EXPECT_DOUBLE_EQ(single.boundary[3].ux, 0.0);
  EXPECT_DOUBLE_EQ(single.boundary[3].uy, 1.0);
}

// The inset is the square x 10..30, y 0..20. Link 1 enters it, leaves and
// enters again; link 2 has a vertex exactly on the west side.
const char *const crossing_cif =
    "TOLVA_CHAN\nLINKS 2\n"
    "LINK 1\nNODE 1\nX_Y 0 15\nNODE 2\nX_Y 15 15\nNODE 3\nX_Y 15 25\nNODE 4\nX_Y 25 15\n"
    "LINK 2\nNODE 1\nX_Y 0 5\nNODE 2\nX_Y 10 5\nNODE 3\nX_Y 20 5\n";

TEST_F(xy_output_test, each_crossing_link_is_listed_once_with_its_highest_node) {
  mask_file(2, 2, "1 1\n1 1\n");
  copy_text(o->stream_flow_file, "st.xy");
  testing::internal::CaptureStdout();
  o->setup(40.0, 0.0, 4, 4, 10.0, s->mask, s->ov_depth, nullptr);
  tolva_test::write_file("net.cif", crossing_cif);
  output_test::make_network(*s, 2, 4, 3);
  s->chan.qp[3][1] = 1.5;
  s->chan.qp[1][2] = 0.25;
  o->find_stream_crossings("net.cif", s->chan.qp, 2, s->chan.nx);
  const string shown = testing::internal::GetCapturedStdout();
  ASSERT_EQ(o->crossings.size(), 2u) << shown;
  // Link 1 crosses between points 1-2, 2-3 and 3-4: the last, node 3, stays.
  EXPECT_EQ(o->crossings[0].link, 1);
  EXPECT_EQ(o->crossings[0].node, 3);
  EXPECT_DOUBLE_EQ(o->crossings[0].x, 20.0);
  EXPECT_DOUBLE_EQ(o->crossings[0].y, 20.0);
  // The vertex (10, 5) on the boundary counts for the segment ending there.
  EXPECT_EQ(o->crossings[1].link, 2);
  EXPECT_EQ(o->crossings[1].node, 1);
  EXPECT_NE(shown.find("TOLVA identified 2 stream link/nodes as crossing the inset mask boundary.\n"
                       "1,3\t2,1\t\n"),
            string::npos)
      << shown;
  o->write_step(julian_date(2000, 3, 1, 12, 0, 0.0));
  end_outputs();
  EXPECT_EQ(tolva_test::read_file("st.xy"),
            "XY_STREAM_HYDROGRAPHS\n2\n"
            "X                 \t         20.000          5.000\n"
            "Y                 \t         20.000          5.000\n"
            "2000 03 01 12 00\t         1.5000         0.2500\nEND_TS\n");
}

TEST_F(xy_output_test, point_files_are_written_with_their_header_rows_and_end) {
  tolva_test::write_file("pts.txt", "2\n15 25 101\n35 5 102\n");
  copy_text(o->points_file, "pts.txt");
  o->mask_switch = 0;
  copy_text(o->ov_depth_file, "ov.xy");
  copy_text(o->stream_flow_file, "st.xy");
  output_test::make_network(*s, 1, 4, 3);
  tolva_test::write_file("net.cif", crossing_cif);
  testing::internal::CaptureStdout();
  o->setup(40.0, 0.0, 4, 4, 10.0, s->mask, s->ov_depth, nullptr);
  o->find_stream_crossings("net.cif", s->chan.qp, 1, s->chan.nx);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(o->gw_on, 0);  // no head source
  // 12:00 exactly stays 12:00.
  o->write_step(julian_date(2000, 3, 1, 12, 0, 0.0));
  o->write_step(julian_date(2000, 3, 1, 12, 30, 0.0));
  end_outputs();
  EXPECT_EQ(tolva_test::read_file("ov.xy"),
            "XY_OV_DEPTH\n2\nDATE       TIME \t       101       102\n"
            "2000 03 01 12 00\t     0.060     0.160\n"
            "2000 03 01 12 30\t     0.060     0.160\nEND_TS\n");
  // No inset boundary in point-file mode: no crossing.
  EXPECT_EQ(tolva_test::read_file("st.xy"),
            "XY_STREAM_HYDROGRAPHS\n0\nX                 \t\nY                 \t\n"
            "2000 03 01 12 00\t\n2000 03 01 12 30\t\nEND_TS\n");
}

TEST_F(xy_output_test, a_stream_output_without_a_name_is_reported_and_not_written) {
  mask_file(2, 2, "1 1\n1 1\n");
  output_test::make_network(*s, 2, 4, 3);
  tolva_test::write_file("net.cif", crossing_cif);
  testing::internal::CaptureStdout();
  o->setup(40.0, 0.0, 4, 4, 10.0, s->mask, s->ov_depth, nullptr);
  o->find_stream_crossings("net.cif", s->chan.qp, 2, s->chan.nx);
  const string shown = testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find("Error: unable to open the stream boundary XY hydrograph ouput file\n"),
            string::npos)
      << shown;
  EXPECT_EQ(o->stream_on, 0);
  EXPECT_EQ(global_error.error_flag, 0);
}

}  // namespace
