#include <gtest/gtest.h>

#include <string>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

class ex_flow_route_test : public routing_test {
 protected:
  // Every node `depth` deep with discharge `ratio` x its area.
  void fill(double depth, double ratio) {
    channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) net.yp[k][l] = net.bel[k][l] + depth;
    ex_section(net, 2);
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) net.qp[k][l] = ratio * net.area[k][l];
    net.chan_routing_active = 1;
  }
  int route(double dt) {
    EXPECT_TRUE(setup_chan_routing(*state));
    route_outputs out;
    const int r = ex_flow_route(*state, dt, out);
    outlet = out.outlet_volume;
    return r;
  }
  double outlet = 0.0;
};

TEST_F(ex_flow_route_test, courant_number_of_the_limit_divides_the_step_either_way) {
  struct row {
    double ratio;  // discharge / area at the start, m/s
    int substeps;
  };
  // dt / dx x |q| / A: 1 s / 25 m x 1 m/s is exactly the limit 0.04.
  const row rows[] = {{1.0, 2}, {-1.0, 2}, {0.99, 1}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.ratio);
    TearDown();
    SetUp();
    chain_shape c;
    c.dx = 25.0;
    c.nodes = 4;
    ASSERT_TRUE(build_chain(c));
    state->max_courant_number = 0.04;
    fill(0.3, r.ratio);
    EXPECT_EQ(route(1.0), 0);
    EXPECT_EQ(state->chan_route.last_substeps, r.substeps);
    EXPECT_DOUBLE_EQ(state->chan_route.routed_seconds, 1.0);
  }
}

TEST_F(ex_flow_route_test, an_attempt_leaving_a_negative_area_is_undone_and_halved) {
  chain_shape c;
  c.dx = 10.0;
  c.nodes = 3;
  c.slope = 0.1;
  ASSERT_TRUE(build_chain(c));
  state->max_courant_number = 100.0;  // only the negative areas can shorten the sub-steps
  channel_network &net = state->chan;
  net.yp[1][1] = net.bel[1][1] + 0.5;
  ex_section(net, 2);
  net.chan_routing_active = 1;
  const double start = storage();
  ASSERT_EQ(route(10.0), 0);
  EXPECT_GT(state->chan_route.last_substeps, 1);
  EXPECT_DOUBLE_EQ(state->chan_route.routed_seconds, 10.0);
  for (int k = 1; k <= net.nx[1]; k++) EXPECT_GE(net.area[k][1], 0.0) << k;
  EXPECT_NEAR(storage() + outlet, start, 1e-9 * start);
}

TEST_F(ex_flow_route_test, a_sub_step_below_a_thousandth_of_a_second_stops_the_run) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  state->chan.qlat[2][1] = -1.0;  // takes water from a dry node however short the step
  state->chan.chan_routing_active = 1;
  testing::internal::CaptureStdout();
  const int r = route(10.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_NE(out.find("The channel routing time step is getting really small\n"
                     "less than 1/1000 of a second\n"
                     "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
                     "Program stopped.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(ex_flow_route_test, a_node_area_that_is_not_a_number_stops_the_run) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  state->chan.area[3][1] = std::nan("");
  testing::internal::CaptureStdout();
  const int r = route(10.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_NE(
      out.find("In ex_flow_route 1:  cross-sectional area is not a number at link 1 node 3\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(state->chan.area[3][1], 0.0);
}

TEST_F(ex_flow_route_test, without_upstream_links_node_one_receives_the_first_order_flow) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  state->first_order_chan_q = 0.3;
  state->chan.chan_routing_active = 1;
  ASSERT_EQ(route(10.0), 0);
  EXPECT_NEAR(storage() + outlet, 3.0, 1e-12);
}

}  // namespace
