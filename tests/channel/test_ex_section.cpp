/*
 * Checks ex_section in both directions: mode 2 turns the water surface yp into area, top width,
 * conveyance and its derivative, and mode 1 turns area back into depth, surface and conveyance.
 * The tests read a small network from text, write one side of that relation straight into net,
 * call ex_section, and compare the other side with closed formulas. Trapezoid, rectangle,
 * two-stage and break-point sections each take their own formulas, with their limits and failure
 * messages. The last test runs both modes over many links and requires equal results on one thread
 * and on four.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel_fixture.h"

namespace {

using chan_test::channel_test;
using chan_test::one_trapezoid_link;

constexpr double b = 3.0, z = 1.5, n = 0.035;  // section of one_trapezoid_link

// A break-point link with the V section (10, 5), (20, 0), (30, 5): five rows of
// 1 m, area 2 d^2 and top width 4 d at depth d.
const std::string v_section_link =
    "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 3\nCONNECT 1 0 0\n"
    "LINK 1\nDX 10\nNODES 3\nMANNINGS_N 0.03\nBREAKPOINT\n"
    "NODE 1\nELEV 100\nNPAIRS 3\nNUM_INTERP 5\nX1 10 5\nX1 20 0\nX1 30 5\n"
    "NODE 2\nELEV 99\nNODE 3\nELEV 98\n";

class ex_section_test : public channel_test {
 protected:
  // A failed read ends this helper before alloc_state_arrays, so the arrays follow only a read
  // that raised no error.
  void read_network(const std::string &text) {
    in.console = 0;
    read(text);
    ASSERT_FALSE(failed());
    alloc_state_arrays();
  }
  // Stores an elevation, bed plus depth, and nothing else. Area, top width and conveyance stay
  // stale until ex_section runs in mode 2.
  void set_depth(int k, int l, double y) { net.yp[k][l] = net.bel[k][l] + y; }
};

TEST_F(ex_section_test, trapezoid_area_and_depth_reproduce_each_other) {
  read_network(one_trapezoid_link());
  const double root = std::sqrt(1.0 + z * z);
  for (double depth : {0.05, 0.37, 1.0, 2.5, 7.25}) {
    SCOPED_TRACE(depth);
    for (int k = 1; k <= 3; k++) set_depth(k, 1, depth);
    ex_section(net, 2);
    double areas[4] = {};
    for (int k = 1; k <= 3; k++) {
      // The depth that the stored water surface stands for.
      const double y = net.yp[k][1] - net.bel[k][1];
      // Manning conveyance a (a/p)^(2/3) / n. At y = 1 the area is (3 + 1.5) * 1 = 4.5, the wetted
      // perimeter 3 + 2 * 1.803 = 6.606, and the conveyance about 99.5.
      const double a = (b + z * y) * y, p = b + 2.0 * y * root;
      const double conv = a * std::pow(a / p, 2.0 / 3.0) / n;
      EXPECT_NEAR(net.area[k][1], a, 1e-12 * a);
      EXPECT_NEAR(net.topw[k][1], b + 2.0 * z * y, 1e-12);
      EXPECT_NEAR(net.conv[k][1], conv, 1e-12 * conv);
      areas[k] = net.area[k][1];
      // Mode 1 must work these out again from the area. Without the overwrite, values left by mode
      // 2 would satisfy the checks below.
      net.yp[k][1] = -1.0;
      net.conv[k][1] = -1.0;
    }
    ex_section(net, 1);
    for (int k = 1; k <= 3; k++) {
      const double y = net.chan_depth[k][1];
      const double a = (b + z * y) * y, p = b + 2.0 * y * root;
      EXPECT_NEAR(a, areas[k], 1e-12 * areas[k]);
      // The absolute 1e-13 allows for the rounding of bed plus depth, which does not shrink with
      // the depth; at 0.05 the relative part alone would be only 5e-14.
      EXPECT_NEAR(y, depth, 1e-12 * depth + 1e-13);
      EXPECT_NEAR(net.yp[k][1], net.bel[k][1] + y, 1e-12);
      EXPECT_NEAR(net.conv[k][1], a * std::pow(a / p, 2.0 / 3.0) / n, 1e-12 * net.conv[k][1]);
    }
    ex_section(net, 2);
    for (int k = 1; k <= 3; k++) EXPECT_NEAR(net.area[k][1], areas[k], 1e-12 * areas[k]);
  }
  EXPECT_FALSE(failed());
}

// The three nodes share one section, so giving them depths y - h, y and y + h puts a central
// difference of the conveyance around node 2 in a single call. That difference is the reference
// for dconv at the middle node.
TEST_F(ex_section_test, conveyance_derivative_matches_the_change_of_conveyance) {
  read_network(one_trapezoid_link());
  const double h = 1e-6;
  for (double y : {0.2, 1.3, 4.0}) {
    set_depth(1, 1, y - h);
    set_depth(2, 1, y);
    set_depth(3, 1, y + h);
    ex_section(net, 2);
    const double slope = (net.conv[3][1] - net.conv[1][1]) / (2.0 * h);
    EXPECT_NEAR(net.dconv[2][1], slope, 1e-6 * slope) << y;
  }
}

TEST_F(ex_section_test, negative_trapezoid_areas) {
  read_network(one_trapezoid_link());
  struct row {
    double area;
    bool stops;
  };
  // A trapezoid area above -1e-4 counts as rounding and becomes zero; -1e-4 itself already stops
  // the run. The rows at -0.99e-4 and -1e-4 pin that limit from both sides.
  for (const row r : {row{-5e-5, false}, row{-0.99e-4, false}, row{-1e-4, true}, row{-3.0, true}}) {
    SCOPED_TRACE(r.area);
    // A stopping row leaves the error flag set, so it is cleared before each case. The other nodes
    // get area 1 so that only node 2 can be the cause.
    global_error = error_record{};
    for (int k = 1; k <= 3; k++) net.area[k][1] = 1.0;
    net.area[2][1] = r.area;
    testing::internal::CaptureStdout();
    ex_section(net, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    if (r.stops) {
      EXPECT_EQ(global_error.error_flag, 1);
      EXPECT_NE(out.find("In ex_section - 1\nprogram stopped for negative area, node 2, link 1\n"),
                std::string::npos)
          << out;
      continue;
    }
    EXPECT_EQ(out, "");
    // Exact zeros are required: the small negative area is itself replaced, and the surface lands
    // on the bed without a remainder.
    EXPECT_EQ(net.area[2][1], 0.0);
    EXPECT_EQ(net.chan_depth[2][1], 0.0);
    EXPECT_EQ(net.yp[2][1], net.bel[2][1]);
    EXPECT_EQ(net.conv[2][1], 0.0);
  }
}

// With z = 0 the root of z y^2 + b y = A would divide by zero, so depth has to come from A / b.
// Areas 6, 12 and 18 over a width of 3 give depths 2, 4 and 6.
TEST_F(ex_section_test, zero_side_slope_is_a_rectangle) {
  read_network(one_trapezoid_link());
  for (int k = 1; k <= 3; k++) {
    net.sslope[k][1] = 0.0;
    net.area[k][1] = 6.0 * k;
  }
  ex_section(net, 1);
  for (int k = 1; k <= 3; k++) EXPECT_DOUBLE_EQ(net.chan_depth[k][1], 2.0 * k);
  ex_section(net, 2);
  for (int k = 1; k <= 3; k++) {
    EXPECT_DOUBLE_EQ(net.area[k][1], 6.0 * k);
    EXPECT_DOUBLE_EQ(net.topw[k][1], b);
  }
  EXPECT_FALSE(failed());
}

TEST_F(ex_section_test, two_stage_trapezoid_below_and_above_bankfull) {
  read_network(one_trapezoid_link());
  net.ltype[1] = link_two_stage;
  for (int k = 1; k <= 4; k++) net.sslope2[k][1] = 6.0;
  // Must equal the bankfull depth in the text of one_trapezoid_link, since the test does not set
  // it. Node 3 stands exactly there, where the lower and upper formulas meet.
  const double hb = 2.0;
  set_depth(1, 1, 1.2);
  set_depth(2, 1, 3.1);
  set_depth(3, 1, hb);
  ex_section(net, 2);
  EXPECT_NEAR(net.area[1][1], (b + z * 1.2) * 1.2, 1e-12);
  const double a_bank = (b + z * hb) * hb, t_bank = b + 2.0 * z * hb;
  // Above bankfull the second side slope starts from the bank-top width. With a_bank = 12 and
  // t_bank = 9, depth 3.1 gives 12 + (9 + 6.6) * 1.1 = 29.16 and a top width of 22.2.
  EXPECT_NEAR(net.area[2][1], a_bank + (t_bank + 6.0 * 1.1) * 1.1, 1e-12);
  EXPECT_NEAR(net.topw[2][1], t_bank + 2.0 * 6.0 * 1.1, 1e-12);
  ex_section(net, 1);
  const double depths[] = {1.2, 3.1, hb};
  for (int k = 1; k <= 3; k++) EXPECT_NEAR(net.chan_depth[k][1], depths[k - 1], 1e-12) << k;
  EXPECT_FALSE(failed());
}

TEST_F(ex_section_test, breakpoint_depths_from_the_table) {
  read_network(v_section_link);
  struct row {
    double area, depth;
    int exceeded;
  };
  // Rows of the V table: area 2, 8, 18, 32, 50 at depths 1..5.
  const row rows[] = {{0.0, 0.0, 0},  {2.0, 1.0, 0},  {0.5, std::pow(0.25, 0.6), 0}, {8.0, 2.0, 0},
                      {13.0, 2.5, 0}, {50.0, 5.0, 0}, {59.0, 5.0 + 9.0 / 18.0, 1}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.area);
    net.xsec_table_exceeded = 0;
    net.area[1][1] = r.area;
    // Node 2 stays on a table row, so the flag can only come from node 1.
    net.area[2][1] = 2.0;
    ex_section(net, 1);
    EXPECT_NEAR(net.chan_depth[1][1], r.depth, 1e-12);
    EXPECT_NEAR(net.yp[1][1], net.bel[1][1] + r.depth, 1e-12);
    EXPECT_EQ(net.xsec_table_exceeded, r.exceeded);
  }
  net.xsec_table_exceeded = 0;
  set_depth(1, 1, 5.0);
  set_depth(2, 1, 0.5);
  ex_section(net, 2);
  EXPECT_DOUBLE_EQ(net.area[1][1], 50.0);
  EXPECT_DOUBLE_EQ(net.topw[1][1], 20.0);
  EXPECT_EQ(net.xsec_table_exceeded, 0) << "the top row itself is inside the table";
  // The inverse of the 0.6 power used below the first row: area goes with depth to the 5/3.
  EXPECT_NEAR(net.area[2][1], 2.0 * std::pow(0.5, 5.0 / 3.0), 1e-12);
  // Beyond the table the area grows by 18 per metre, so 5.5 m gives 50 + 9 = 59, not the 60.5 of a
  // true V.
  set_depth(1, 1, 5.5);
  ex_section(net, 2);
  EXPECT_DOUBLE_EQ(net.area[1][1], 59.0);
  EXPECT_EQ(net.xsec_table_exceeded, 1);
  EXPECT_FALSE(failed());
}

TEST_F(ex_section_test, breakpoint_failures_name_the_node) {
  read_network(v_section_link);
  // Unlike the trapezoid, a break-point section has no allowance for small negative areas: even
  // -1e-9 stops.
  net.area[2][1] = -1e-9;
  testing::internal::CaptureStdout();
  ex_section(net, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "In ex_section - 4\nprogram stopped for negative area, node 2, link 1\n"),
            std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  // Cleared so that the flag checked at the end can only come from the bad table number, which is
  // one past the last table.
  global_error = error_record{};
  net.table_num[1][1] = net.num_bp_tables + 1;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ex_section(net, 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error in section: Request for table beyond max. table number.\n");
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(ex_section_test, results_do_not_depend_on_the_thread_count) {
  const int links = 24;
  std::string text =
      "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS " + std::to_string(links) + "\nMAXNODES 6\n";
  // The links form a chain: each drains into the next, and the last has 0 downstream.
  for (int l = 1; l <= links; l++)
    text += "CONNECT " + std::to_string(l) + " " + std::to_string(l == links ? 0 : l + 1) +
            (l == 1 ? " 0\n" : " 1 " + std::to_string(l - 1) + "\n");
  for (int l = 1; l <= links; l++) {
    text += "LINK " + std::to_string(l) + "\nDX 20\nNODES 6\nMANNINGS_N 0.0" +
            std::to_string(2 + l % 5) + "\nTRAPEZOID\n";
    for (int k = 1; k <= 6; k++) {
      text += "NODE " + std::to_string(k) + "\nELEV " + std::to_string(500 - 6 * l - k) + "\n";
      if (k == 1) text += "XSEC\nBOTTOM_WIDTH " + std::to_string(l) + "\nSIDE_SLOPE 0.5\n";
    }
  }
  read_network(text);
  auto sweep = [&](int threads) {
    omp_set_num_threads(threads);
    loop_grain_override = threads > 1 ? 1 : 0;  // the links of a small network on every thread
    // Areas are refilled for each sweep because mode 2 writes them; otherwise the second sweep
    // would start from the first one's results.
    for (int l = 1; l <= links; l++)
      for (int k = 1; k <= 5; k++) net.area[k][l] = 0.1 * l + 0.37 * k;
    ex_section(net, 1);
    ex_section(net, 2);
    std::vector<double> values;
    for (int l = 1; l <= links; l++)
      for (int k = 1; k <= 5; k++)
        for (double **m : {net.chan_depth, net.yp, net.conv, net.area, net.topw, net.dconv})
          values.push_back(m[k][l]);
    return values;
  };
  const std::vector<double> one = sweep(1);
  const std::vector<double> many = sweep(4);
  // Both settings are global and would carry over into later tests.
  loop_grain_override = 0;
  omp_set_num_threads(omp_get_num_procs());
  // Compared without tolerance, so even a difference in the last bit fails.
  EXPECT_EQ(one, many);
  EXPECT_FALSE(failed());
}

}  // namespace
