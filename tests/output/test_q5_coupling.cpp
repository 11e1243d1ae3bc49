// Q5 coupling files: the segment-flux file's header and rows against a
// hand-built case (edge faces of each segment and the listed channel nodes,
// averaged over the accumulated steps), the set-up's warnings and refusals,
// and the inflow and flux files of a small run in their exact formats.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "output_fixture.h"
#include "plane_project.h"

namespace {

using output_test::output_test_base;
using std::string;

// Segments 1, 3 and 4 on a 3 x 3 grid of 30 m cells.
const char *const segment_map =
    "north: 590\nsouth: 500\neast: 1090\nwest: 1000\nrows: 3\ncols: 3\n"
    "1 1 0\n3 3 0\n0 4 4\n";

class q5_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 3, 3);
    output_test::make_network(*s, 1, 4, 3);
    s->rightcon = output_test::ivec(9, "rightcon");
    s->belowcon = output_test::ivec(9, "belowcon");
    for (int c = 1; c <= 9; ++c) {
      s->rightcon[c] = c % 3 != 0 ? c + 1 : 0;
      s->belowcon[c] = c <= 6 ? c + 3 : 0;
    }
    run_params &p = s->run_params;
    copy_text(p.q5_segment_map, "seg.asc");
    copy_text(p.q5_nodes_to_segs, "pairs.txt");
    copy_text(p.q5_segment_fluxes, "fluxes.txt");
    tolva_test::write_file("seg.asc", segment_map);
  }
  void setup(const string &pairs) {
    if (!pairs.empty()) tolva_test::write_file("pairs.txt", pairs);
    testing::internal::CaptureStdout();
    q5_setup_segment_fluxes(*s);
    out = testing::internal::GetCapturedStdout();
  }
  void accumulate() {
    q5_accumulate_segment_fluxes(s->q5_data, s->ov_qx, s->ov_qy, s->num_cells, s->rightcon,
                                 s->belowcon, s->chan_routing_on, s->chan.qp);
  }
  string out;
};

TEST_F(q5_test, rows_are_the_mean_edge_flow_of_each_segment) {
  setup("1\n1 2 4\n");
  ASSERT_EQ(global_error.error_flag, 0) << out;
  // Two steps; in each, every face and the node carry their own flow.
  const double qx_step[2][10] = {{0, 1, -2, 0, 3, 4, 0, -5, 6, 0}, {0, 3, 2, 0, 1, -8, 0, 7, 2, 0}};
  const double qy_step[2][10] = {{0, 9, 8, 0, -7, 6, 5, 0, 0, 0}, {0, 1, 2, 0, 3, 4, -5, 0, 0, 0}};
  const double node_q[2] = {-0.5, 1.5};
  for (int k = 0; k < 2; ++k) {
    for (int c = 1; c <= 9; ++c) {
      s->ov_qx[c] = qx_step[k][c];
      s->ov_qy[c] = qy_step[k][c];
    }
    s->chan.qp[2][1] = node_q[k];
    accumulate();
  }
  q5_write_segment_fluxes(s->q5_data, 61.5);
  // A face counts for the one segment it borders on the outside: segment 1
  // through the east face of cell 2; segment 3 through the south face of
  // cell 4 and the east face of cell 5; segment 4 through the south face of
  // cell 6, the east face of cell 7 and the node. Faces between two
  // segments (cells 1-4, 5-8) add nothing. Face flows are discharges
  // (m3/s) and are summed as they stand.
  const double seg1 = (std::fabs(qx_step[0][2]) + std::fabs(qx_step[1][2])) / 2;
  const double seg3 = (std::fabs(qy_step[0][4]) + std::fabs(qx_step[0][5]) +
                       std::fabs(qy_step[1][4]) + std::fabs(qx_step[1][5])) /
                      2;
  const double seg4 = ((std::fabs(qy_step[0][6]) + std::fabs(qx_step[0][7])) + 0.5 +
                       (std::fabs(qy_step[1][6]) + std::fabs(qx_step[1][7])) + 1.5) /
                      2;
  // Half a day later, with one step accumulated.
  accumulate();
  q5_write_segment_fluxes(s->q5_data, 62.0);
  char row1[256], row2[256];
  std::snprintf(row1, sizeof row1, "%-8.3lf  %-8.2lf  %-8.2lf  %-8.2lf  \n", 1.0, seg1, seg3, seg4);
  std::snprintf(row2, sizeof row2, "%-8.3lf  %-8.2lf  %-8.2lf  %-8.2lf  \n", 1.5,
                std::fabs(qx_step[1][2]), (std::fabs(qy_step[1][4]) + std::fabs(qx_step[1][5])),
                (std::fabs(qy_step[1][6]) + std::fabs(qx_step[1][7])) + 1.5);
  q5_data_free(&s->q5_data);
  EXPECT_EQ(s->q5_data, nullptr);
  EXPECT_EQ(tolva_test::read_file("fluxes.txt"),
            string("   jday   1         3         4         \n") + row1 + row2);
}

TEST_F(q5_test, segments_and_pairs_are_checked) {
  struct setup_case {
    const char *name;
    const char *map;    // replaces the segment map when set
    string pairs;       // "" leaves no pair file
    const char *flux;   // flux file name
    int code;           // code left for the driver, 0 none
    const char *shown;  // text on the console, or null
    bool error;         // the run stops
    const char *also_shown = nullptr;
  };
  const setup_case cases[] = {
      {"segment not in the map", nullptr, "2\n1 1 1\n1 3 2\n", "fluxes.txt", 97, nullptr, false},
      {"node outside the network", nullptr, "1\n1 4 1\n", "fluxes.txt", 0,
       "names link 1 node 4, which is not in the channel network", true},
      {"pairs file ends early", nullptr, "2\n1 1 1\n", "fluxes.txt", 0, "ends in pair 2 of 2",
       true},
      {"no segments, no pairs",
       "north: 590\nsouth: 500\neast: 1090\nwest: 1000\nrows: 3\ncols: 3\n0 0 0\n0 0 0\n0 0 0\n",
       "", "fluxes.txt", 0, "But there are no segments in the Q5 segment map", false,
       "Warning: There are no segments in the Q5 segment map.\n"},
      {"flux file", nullptr, "0\n", "a_folder", 98, nullptr, false},
      // A typo'd segment number would size the segment sums by it (16 GB).
      {"segment beyond the cells",
       "north: 590\nsouth: 500\neast: 1090\nwest: 1000\nrows: 3\ncols: 3\n"
       "1 1 0\n3 1999999999 0\n0 4 4\n",
       "", "fluxes.txt", 0,
       "cell 5 of the Q5 segment map seg.asc has segment 1999999999; the 9 cells of the watershed "
       "hold no more than 9 segments",
       true},
  };
  std::filesystem::create_directories("a_folder");  // no file opens under its name
  for (const setup_case &c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    std::remove("pairs.txt");
    tolva_test::write_file("seg.asc", c.map != nullptr ? c.map : segment_map);
    copy_text(s->run_params.q5_segment_fluxes, c.flux);
    setup(c.pairs);
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_EQ(global_error.error_flag, c.error ? 1 : 0) << out;
    for (const char *text : {c.shown, c.also_shown})
      if (text != nullptr) {
        EXPECT_NE(out.find(text), string::npos) << out;
      }
    if (c.code == 98) {
      EXPECT_STREQ(global_error.name, "a_folder");
    }
  }
}

class q5_run_test : public tolva_test::temp_dir_test {};

TEST_F(q5_run_test, a_small_run_writes_both_files) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards() +
                                  "q5_input q5.in\nq5_fluxes\nq5_segment_map seg.asc\n"
                                  "q5_segment_fluxes q5.flx\n");
  // The plane's lower-right cells drain into segment 2.
  tolva_test::write_file("seg.asc",
                         "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n"
                         "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 2 2\n0 0 0 2 2\n");
  const tolva_test::exe_result r = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream inflow(tolva_test::read_file("q5.in"));
  string line;
  std::getline(inflow, line);
  EXPECT_EQ(line, "  output from TOLVA");
  std::getline(inflow, line);
  EXPECT_EQ(line, "");
  std::getline(inflow, line);
  EXPECT_EQ(line, "    JDAY     QIN");
  // Rows every 5 minutes of 1 March 2000 (day 61) from 12:00, the day and
  // the discharge left-aligned.
  int rows = 0;
  while (std::getline(inflow, line)) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%-8.1lf %-7.1f", 61.5 + (5.0 * rows) / 1440.0, 0.0);
    EXPECT_EQ(line, expected);
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  std::istringstream flux(tolva_test::read_file("q5.flx"));
  std::getline(flux, line);
  EXPECT_EQ(line, "   jday   2         ");
  int flux_rows = 0;
  double day = 0.0, value = -1.0;
  while (flux >> day >> value) {
    EXPECT_NEAR(day, 1.0 + flux_rows * 5.0 / 1440.0, 0.0006);
    EXPECT_GE(value, 0.0);
    ++flux_rows;
  }
  EXPECT_EQ(flux_rows, 3);
}

// At equilibrium under steady rain the water crossing into the outlet's
// segment is the rain on the 21 cells outside it: the flux file prints that
// discharge, in m3/s.
TEST_F(q5_run_test, segment_flux_at_equilibrium_is_rain_times_upstream_area) {
  const std::string cards = tolva_test::without_card(
      tolva_test::without_card(tolva_test::without_card(tolva_test::plane_cards(), "tot_time"),
                               "rain_intensity"),
      "rain_duration");
  tolva_test::write_plane_project(cards +
                                  "tot_time 60\nrain_intensity 1000\nrain_duration 60\n"
                                  "q5_input q5.in\nq5_fluxes\nq5_segment_map seg.asc\n"
                                  "q5_segment_fluxes q5.flx\n");
  tolva_test::write_file("seg.asc",
                         "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n"
                         "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 2 2\n0 0 0 2 2\n");
  const tolva_test::exe_result r = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream flux(tolva_test::read_file("q5.flx"));
  string line;
  std::getline(flux, line);
  double day = 0.0, value = -1.0, last = -1.0;
  while (flux >> day >> value) last = value;
  // 1000 mm/h on 21 cells of 10 m x 10 m.
  const double expected = 1.0 / 3600.0 * 21 * 100.0;
  EXPECT_NEAR(last, expected, 0.01);
}

}  // namespace
