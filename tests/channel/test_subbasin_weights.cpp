/*
 * Checks how a channel network spreads subbasin outflow over stream nodes, with weights that add
 * up to 1. The fixture reads one link whose three nodes lie in three grid cells, and each test
 * fills a set of inputs and runs one weight computation on them. Results are read from the
 * network's weight tables and from the captured console line. The failure cases expect a message
 * and the global error flag, with control back in the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel_fixture.h"

namespace {

using chan_test::channel_test;
using chan_test::one_trapezoid_link;

// Cells 1, 2 and 6 of a 2 x 3 grid hold the three nodes of one_trapezoid_link;
// each node's shares sum to 1.
const std::string gst =
    "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
    "CELLIJ 1 2\nNUMNODES 2\nLINKNODE 1 2 1.0\nLINKNODE 1 3 0.25\n"
    "CELLIJ 2 3\nNUMNODES 1\nLINKNODE 1 3 0.75\n";

class subbasin_weights_test : public channel_test {
 protected:
  void SetUp() override {
    channel_test::SetUp();
    in.console = 0;
    make_grid(2, 3);
    read(one_trapezoid_link(), gst);
    // A fatal failure here makes GoogleTest skip the test body, so no test computes weights on a
    // network that did not load.
    ASSERT_FALSE(failed());
  }
  // Fresh for each test. It borrows raw pointers into the test's local vectors, which must outlive
  // the compute call.
  channel_inputs sub;
};

TEST_F(subbasin_weights_test, sacramento_shares_go_by_length_and_topographic_index) {
  // Slot 0 is unused. Cells 3 to 5 hold no stream node; counting their 9s would make the sum 35
  // instead of 8.
  std::vector<double> topo = {0, 2, 4, 9, 9, 9, 2};
  sub.sacramento_on = 1;
  sub.topo_index_on = 1;
  sub.topo_dex = topo.data();
  testing::internal::CaptureStdout();
  compute_sacramento_weights(net, sub, in.num_cells, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sac Weights: 1.000000\n");
  ASSERT_FALSE(failed());
  // Lengths 100, 100, 25, 75 m; cell indices 2, 4, 2 of a sum of 8.
  const double raw[] = {100 * 0.25, 100 * 0.5, 25 * 0.5, 75 * 0.25};
  // 25 + 50 + 12.5 + 18.75 = 106.25, so the first weight is about 0.235.
  const double sum = raw[0] + raw[1] + raw[2] + raw[3];
  EXPECT_NEAR(net.gst_sac_weight[1][1], raw[0] / sum, 1e-15);
  EXPECT_NEAR(net.gst_sac_weight[2][1], raw[1] / sum, 1e-15);
  // Rows follow the order of the stream cells, not cell numbers, so cell 6 is row 3; the second
  // index picks the LINKNODE entry within the cell.
  EXPECT_NEAR(net.gst_sac_weight[2][2], raw[2] / sum, 1e-15);
  EXPECT_NEAR(net.gst_sac_weight[3][1], raw[3] / sum, 1e-15);
}

TEST_F(subbasin_weights_test, sacramento_without_topographic_index_stops) {
  sub.sacramento_on = 1;
  testing::internal::CaptureStdout();
  compute_sacramento_weights(net, sub, in.num_cells, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Problem, gst_sac_weight <=0.0\nProgram terminated\n"),
            std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(subbasin_weights_test, headwater_link_shares_the_groundwater_outflow_by_node) {
  std::vector<int> link_map(in.num_cells + 1, 1);
  std::vector<double> upslope(in.num_cells + 1);
  for (int c = 1; c <= in.num_cells; c++) upslope[c] = 100.0 * c;
  sub.cgw_on = 1;
  sub.con_link = link_map.data();
  sub.upslope_area = upslope.data();
  testing::internal::CaptureStdout();
  compute_cgw_weights(net, sub, mask, 2, 3, in.num_cells, 10.0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CGW Weights: 1.000000\n");
  // Local area 600 of the largest 600 over three node spaces.
  EXPECT_NEAR(net.gst_cgw_weight[1][1], 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(net.gst_cgw_weight[2][2], 0.25 / 3.0, 1e-15);
  EXPECT_FALSE(failed());
}

TEST_F(subbasin_weights_test, a_link_of_one_node_cannot_share_the_groundwater_outflow) {
  std::vector<int> link_map(in.num_cells + 1, 1);
  std::vector<double> upslope(in.num_cells + 1, 100.0);
  sub.cgw_on = 1;
  sub.con_link = link_map.data();
  sub.upslope_area = upslope.data();
  net.nx1[1] = 1;  // its share would be divided by nx1 - 1 = 0
  testing::internal::CaptureStdout();
  compute_cgw_weights(net, sub, mask, 2, 3, in.num_cells, 10.0, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: link 1 has 1 node(s); the conceptual groundwater weights need at "
                     "least 2.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
  // The table stays null after this failure, so callers must check the error flag before reading
  // weights.
  EXPECT_EQ(net.gst_cgw_weight, nullptr);
}

}  // namespace
