#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

class node_discharge_test : public routing_test {
 protected:
  void SetUp() override {
    routing_test::SetUp();
    chain_shape c;
    c.nodes = 3;
    c.dx = 10.0;
    c.slope = 0.01;
    ASSERT_TRUE(build_chain(c));
    alloc_matrix_named(state->chan.maxnodes + 1, state->chan.links + 1, &q, "q");
  }
  void TearDown() override {
    free_matrix(&q);
    routing_test::TearDown();
  }
  // Sets the water surface of each node and converts the sections.
  void surfaces(double w1, double w2, double w3) {
    channel_network &net = state->chan;
    const double w[] = {0.0, w1, w2, w3};
    for (int k = 1; k <= 3; k++) net.yp[k][1] = std::fmax(w[k], net.bel[k][1]);
    ex_section(net, 2);
    ex_section(net, 1);
  }
  double **q = nullptr;
};

TEST_F(node_discharge_test, discharge_follows_the_water_surface_slope) {
  const channel_network &net = state->chan;
  const double b1 = net.bel[1][1];
  surfaces(b1 + 0.5, b1 + 0.5, net.bel[3][1] + 0.2);
  ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
  EXPECT_EQ(q[1][1], 0.0) << "equal surfaces exchange nothing";

  surfaces(b1 + 0.2, b1 + 0.3, net.bel[3][1] + 0.2);
  ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
  EXPECT_NEAR(q[1][1], -std::sqrt(0.1 / 10.0) * net.conv[2][1], 1e-12)
      << "a reversed slope flows back with the downstream conveyance";
  const double s0 = (net.bel[2][1] - net.bel[3][1]) / 10.0;
  EXPECT_DOUBLE_EQ(q[3][1], std::sqrt(s0) * net.conv[3][1]) << "normal flow at the outlet";
}

TEST_F(node_discharge_test, a_rising_outlet_bed_stops_the_run) {
  channel_network &net = state->chan;
  net.bel[3][1] = net.bel[2][1] + 0.01;
  surfaces(net.bel[1][1] + 0.1, net.bel[2][1] + 0.1, net.bel[3][1] + 0.1);
  testing::internal::CaptureStdout();
  const int r = chan_node_discharges(*state, q, 1.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_NE(out.find("The outlet slope is negative.  Make sure that the bed\n"
                     "elevation of the most downstream node is lower than\n"
                     "the bed elevation of the node just upstream from it.\n"
                     "Program stopped.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(node_discharge_test, a_head_boundary_outlet_passes_what_reaches_it) {
  channel_network &net = state->chan;
  surfaces(net.bel[1][1] + 0.4, net.bel[2][1] + 0.3, net.bel[3][1] + 0.2);
  state->head_bound_on = 1;
  net.qlat[3][1] = 0.01;
  ASSERT_EQ(chan_node_discharges(*state, q, 1.0), 0);
  EXPECT_DOUBLE_EQ(q[3][1], q[2][1] + 0.01 * 10.0);
}

}  // namespace
