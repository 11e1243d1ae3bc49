/*
 * Drives the channel step through the routing_test fixture and checks depths, volumes, counters
 * and schedule times on the state. A test builds a chain of links, may add water as a point source
 * or as subbasin outflow, and then calls step repeatedly. Water balances compare the volumes the
 * state has summed with the change in storage().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::normal_depth;
using route_test::routing_test;

// A point source of q m3/s at the top of the chain, from a point-source file.
void add_point_source(model_state &s, double q) {
  // std::to_string writes six decimals, so a smaller q would reach the file as zero.
  tolva_test::write_file("points.txt", "NUMPT 1\nPOINT 1 1 " + std::to_string(q) + "\nNRPDS 0\n");
  setup_chan_point_input(s, "points.txt");
}

TEST_F(routing_test, steady_inflow_settles_at_the_manning_normal_depth) {
  struct row {
    double q;         // m3/s
    double expected;  // m
  };
  const row rows[] = {{0.1125, 0.1323}, {0.5, 0.3226}, {2.0, 0.7211}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.q);
    // The fixture is rebuilt by hand, since the framework sets it up once per test and not per
    // row; otherwise a row would start with the water of the one before.
    TearDown();
    SetUp();
    const chain_shape c;
    ASSERT_TRUE(build_chain(c)) << setup_text;
    add_point_source(*state, r.q);
    ASSERT_FALSE(failed());
    // Checks the fixture's formula against the table first, so a miss further down points to the
    // routing.
    EXPECT_NEAR(normal_depth(r.q, c.bottom, c.side, c.n, c.slope), r.expected, 1e-4);
    for (int i = 0; i < 1800; i++) step();
    ASSERT_FALSE(failed());
    const channel_network &net = state->chan;
    for (int k = 1; k <= net.nx[1]; k++)
      EXPECT_NEAR(net.chan_depth[k][1], r.expected, 0.01 * r.expected) << "node " << k;
    EXPECT_NEAR(state->q_out, r.q, 0.01 * r.q);
  }
}

TEST_F(routing_test, routing_conserves_water_and_sub_steps_fill_the_step) {
  chain_shape c;
  c.links = 3;
  c.nodes = 8;
  ASSERT_TRUE(build_chain(c)) << setup_text;
  add_point_source(*state, 0.5);
  const double start = storage();
  for (int i = 0; i < 300; i++) {
    // Taken before step(), which moves these times on. It runs from the last channel time to the
    // end of the coming step, converted from days to seconds; the sub-steps must add up to it.
    const double dt = (state->sim_time + state->dt_days - state->chan_last_time) * 86400.0;
    step();
    ASSERT_NEAR(state->chan_route.routed_seconds, dt, 1e-12 * dt) << "step " << i;
  }
  ASSERT_FALSE(failed());
  const double in = state->chan_point_volume;
  const double out = state->outlet_volume_run;
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(in, out + storage() - start, 1e-6 * in);
  EXPECT_GT(state->chan_route.substep_count, 300) << "the Courant limit divided some steps";
}

// The step is still counted while nothing is routed: three steps, no routing.
TEST_F(routing_test, a_dry_channel_is_not_routed) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  for (int i = 0; i < 3; i++) step();
  EXPECT_EQ(state->chan.chan_routing_active, 0);
  EXPECT_EQ(state->chan_route_count, 0);
  EXPECT_EQ(state->chan_step_count, 3);
  EXPECT_EQ(state->q_out, 0.0);
}

TEST_F(routing_test, without_a_routing_choice_the_step_does_nothing) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  add_point_source(*state, 1.0);
  state->chan_routing_on = 0;
  const double next = state->chan_next_time;
  step();
  EXPECT_EQ(state->chan_next_time, next + 0.0);
  EXPECT_EQ(state->chan_step_count, 0);
  EXPECT_EQ(state->chan_point_volume, 0.0);
}

TEST_F(routing_test, a_long_term_dry_channel_parks_on_the_overland_schedule) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  // Set active by hand although the channel is dry, so that the step has to switch it off and take
  // over the overland step's next time and step length.
  state->chan.chan_routing_active = 1;
  state->long_term = 1;
  state->ov_next_time = state->sim_time + 1.0;
  state->ov_dt_days = 0.5;
  step();
  EXPECT_EQ(state->chan.chan_routing_active, 0);
  EXPECT_EQ(state->chan_next_time, state->ov_next_time);
  EXPECT_EQ(state->chan_dt_days, 0.5);
  EXPECT_EQ(state->chan_route.dry_chan_steps, 1);
}

TEST_F(routing_test, subbasin_outflow_reaches_the_channel_on_a_dry_watershed) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  channel_network &net = state->chan;
  net.gst_sac_weight[1][1] = 1.0;
  state->sacramento_on = 1;
  state->sac_qlat = 0.2;
  for (int i = 0; i < 5; i++) step();
  EXPECT_EQ(net.chan_routing_active, 1);
  // Five steps of 10 s at 0.2 m3/s make 10 m3; adding the inflow twice would give 20.
  EXPECT_NEAR(state->lateral_in_volume, 5 * 10.0 * 0.2, 1e-4) << "counted once";
  EXPECT_GT(storage(), 0.0);
}

TEST_F(routing_test, a_subbasin_volume_that_is_not_a_number_stops_the_run) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  channel_network &net = state->chan;
  net.gst_sac_weight[1][1] = 1.0;
  state->sacramento_on = 1;
  state->sac_qlat = std::nan("");
  testing::internal::CaptureStdout();
  step();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("lateral inflow for node 1 link 1 is not a number \n"), std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  // The bad volume must be caught before it is added, because a sum that has taken in a NaN stays
  // NaN.
  EXPECT_EQ(state->lateral_in_volume, 0.0);
}

}  // namespace
