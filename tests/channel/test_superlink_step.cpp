// The pipe step of the time loop: its clock, the surface flow handed to the
// inlets, the channel stage at outlets, where each outlet's water goes and
// how it is booked (into a lake that has taken the outlet's channel node),
// the wake-up of the surface and channel clocks, the event start and a
// singular superjunction system.
#include <gtest/gtest.h>

#include <string>

#include "superlink_fixture.h"

namespace {

using namespace pipe_test;

class superlink_step_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    make_grid(3, 3, 10.0, 103.0);
    set_clock(5.0);
  }
  // Advances the model clock by one step and runs the pipe step.
  void step() {
    state->sim_time += state->dt_days;
    testing::internal::CaptureStdout();
    superlink_step(*state);
    step_text = testing::internal::GetCapturedStdout();
  }
  std::string step_text;
};

TEST_F(superlink_step_test, the_step_runs_when_due_and_then_keeps_to_the_model_time) {
  ASSERT_TRUE(set_up_pipes(one_superlink(1, 10, 11, 3, 3)));
  superlink_network &net = pipes();
  net.superlink_next_time = state->sim_time + state->dt_days + 0.5 * state->time_eps;
  step();
  EXPECT_EQ(net.superlink_call_count, 1);
  EXPECT_DOUBLE_EQ(net.superlink_last_time, state->sim_time);
  step();
  EXPECT_EQ(net.superlink_call_count, 2);
  net.superlink_next_time = state->sim_time + state->dt_days + 0.5 * state->time_eps;
  step();
  EXPECT_EQ(net.superlink_call_count, 3);
  EXPECT_DOUBLE_EQ(net.superlink_next_time, state->sim_time + net.superlink_interval);
  // Not due: nothing happens.
  net.superlink_next_time = state->sim_time + 10 * state->dt_days;
  step();
  EXPECT_EQ(net.superlink_call_count, 3);
}

TEST_F(superlink_step_test, inlets_see_the_surface_flow_of_their_cells) {
  std::string text = one_superlink(3, 10, 11, 3, 3);
  // Node 2 an inlet in cell 5, node 3 of type 10 in cell 6.
  text.replace(text.find("NODE 2"), text.find("NODE 3") - text.find("NODE 2"),
               node(2, 102.9, 99.9, 0.5, 2, 2, 2, 0.5, 0.5));
  text.replace(text.find("NODE 3"), text.find("NODE 4") - text.find("NODE 3"),
               node(3, 102.8, 99.8, 0.5, 10, 2, 3));
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  for (int c : {1, 5, 6}) state->ov_qx[c] = 3.0, state->ov_qy[c] = 4.0;
  step();
  const superlink_network &net = pipes();
  EXPECT_DOUBLE_EQ(net.sjunc_flow_to_superlink[1], 5.0);
  EXPECT_DOUBLE_EQ(net.flow_to_superlink[2][1], 5.0);
  EXPECT_EQ(net.flow_to_superlink[3][1], 0.0);
}

TEST_F(superlink_step_test, outlets_onto_the_surface_and_off_the_model_are_booked) {
  for (const int type : {888, 11}) {
    state = std::make_unique<model_state>();
    make_grid(3, 3, 10.0, 103.0);
    set_clock(5.0);
    ASSERT_TRUE(set_up_pipes(one_superlink(2, 10, type, 3, 3)));
    superlink_network &net = pipes();
    double captured = 0.0;
    for (int i = 0; i < 200; i++) {
      state->ov_depth[1] = 0.1;
      state->ov_depth[9] = 0.0;
      step();
      captured += net.call_capture_vol;
    }
    const model_state &s = *state;
    const double out = type == 888 ? s.event_vol_superlink_to_ov : s.event_vol_drain_outside;
    EXPECT_NEAR(out + s.drain_vol_remaining - net.initial_vol, s.event_vol_ov_to_superlink, 1e-9);
    EXPECT_NEAR(s.event_vol_ov_to_superlink, captured, 1e-12);
    if (type == 888) {
      // The last step's outflow stands on the outlet's cell.
      EXPECT_NEAR(s.ov_depth[9] * 100.0, net.call_to_surface_vol, 1e-12);
      EXPECT_GT(s.ov_depth[9], 0.0);
      EXPECT_EQ(s.superlink_surface_flag, 1);
    } else {
      EXPECT_EQ(s.ov_depth[9], 0.0);
      EXPECT_EQ(s.event_vol_superlink_to_ov, 0.0);
    }
    EXPECT_EQ(s.event_vol_superlink_to_chan, 0.0);
  }
}

TEST_F(superlink_step_test, water_put_on_a_dry_surface_wakes_the_overland_clock) {
  ASSERT_TRUE(set_up_pipes(one_superlink(2, 10, 888, 3, 3)));
  state->ov_active = 0;
  state->ov_dt_days = state->dt_days;
  state->ov_next_time = state->sim_time + 100.0;
  for (int i = 0; i < 20 && !state->ov_active; i++) {
    state->ov_depth[1] = 0.1;
    step();
  }
  EXPECT_EQ(state->ov_active, 1);
  EXPECT_DOUBLE_EQ(state->ov_last_time, state->sim_time);
  EXPECT_DOUBLE_EQ(state->ov_next_time, state->sim_time + state->ov_dt_days);
}

TEST_F(superlink_step_test, a_singular_system_stops_the_run) {
  // Superjunction 3 has no superlink, and its plan area is taken away after
  // the set-up gave it the least one: its row is empty.
  const std::string text = one_superlink(1, 10, 11, 3, 3) + sjunc(3, 103, 100, 0.0, 0, 2, 2);
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  pipes().sjunc_area[3] = 0.0;
  testing::internal::CaptureStderr();
  step();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(global_error.code, error_explained);
  EXPECT_NE(errors.find("Singular matrix in routine ludcmp_kpr\n"), std::string::npos);
}

TEST_F(superlink_step_test, the_event_start_restarts_the_clock_and_zeroes_the_event) {
  ASSERT_TRUE(set_up_pipes(one_superlink(2, 10, 11, 3, 3)));
  for (int i = 0; i < 30; i++) {
    state->ov_depth[1] = 0.2;
    step();
  }
  model_state &s = *state;
  ASSERT_GT(s.event_vol_ov_to_superlink, 0.0);
  s.ov_last_time = s.sim_time;
  s.ov_next_time = s.sim_time + s.ov_dt_days;
  init_event_pipe_network(s);
  const superlink_network &net = pipes();
  EXPECT_EQ(net.superlink_call_count, 1);
  EXPECT_DOUBLE_EQ(net.superlink_next_time, s.ov_next_time);
  EXPECT_DOUBLE_EQ(net.superlink_last_time, s.ov_last_time);
  EXPECT_EQ(s.event_vol_ov_to_superlink, 0.0);
  EXPECT_EQ(s.event_vol_drain_outside, 0.0);
  EXPECT_NEAR(s.event_initial_drain, superlink_storage(net), 1e-15);
  EXPECT_GT(s.event_initial_drain, 0.0);
}

TEST_F(superlink_step_test, an_inflow_that_stops_at_once_needs_no_correction) {
  // The inlet superjunction empties within a sub-step once its inflow
  // stops: its flows give what it holds, so nothing is corrected or warned of.
  ASSERT_TRUE(set_up_pipes(one_superlink(3, 15, 11, 3, 3)));
  int warnings = 0;
  for (int i = 0; i < 200; i++) {
    state->ov_depth[1] = i < 100 ? 0.02 + 0.004 * i : 0.0;
    step();
    if (step_text.find("Warning: the pipe network") != std::string::npos) warnings++;
    ASSERT_GE(pipes().sjunc_head[1], pipes().sjunc_invert[1]) << i;
  }
  EXPECT_EQ(warnings, 0);
  const model_state &s = *state;
  EXPECT_LT(std::fabs(s.run_vol_drain_cleanup), 1e-12 * s.run_vol_ov_to_drain);
  EXPECT_GT(s.run_vol_drain_outside, 0.5 * s.run_vol_ov_to_drain);
  EXPECT_NEAR(s.run_vol_drain_init + s.run_vol_ov_to_drain - s.run_vol_drain_outside -
                  s.drain_vol_remaining,
              0.0, 1e-10 * s.run_vol_ov_to_drain);
}

class superlink_channel_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    // A stream cell and, beside it, the inlet's cell.
    route_test::chain_shape c;
    c.nodes = 3;
    c.dx = 10;
    make_grid(1, 2, 10.0, c.top + 100.0);
    ASSERT_TRUE(build(route_test::chain_text(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"));
  }
};

TEST_F(superlink_channel_test, the_outlet_water_reaches_its_channel_node_in_the_same_step) {
  // The inlet lies in cell 2; the outlet drains to node 2 of link 1.
  std::string text = one_superlink(2, 10, 999, 1, 2);
  text.replace(0, text.find('\n') + 1, sjunc(1, 103, 100, 1.0, 1, 1, 2, 0.5, 0.5));
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  model_state &s = *state;
  const superlink_network &net = pipes();
  double delivered = 0.0, routed_out = 0.0;
  const double start = storage();
  for (int i = 0; i < 40; i++) {
    s.sim_time += s.dt_days;
    s.ov_depth[2] = 0.1;
    superlink_step(s);
    // Channel stage seen by the outlet: bed plus depth at node 2.
    EXPECT_DOUBLE_EQ(net.sjunc_chan_stage[2], s.chan.bel[2][1] + s.chan.chan_depth[2][1]);
    delivered += net.call_to_chan_vol;
    EXPECT_NEAR(net.sjunc_to_chan_vol[2], net.call_to_chan_vol, 1e-15);
    channel_step(s);
    EXPECT_EQ(net.sjunc_to_chan_vol[2], 0.0);  // the routing of this step took it
    routed_out += s.outlet_volume_step;
  }
  ASSERT_GT(delivered, 0.0);
  EXPECT_NEAR(storage() - start + routed_out, delivered, 1e-6 * delivered);
  EXPECT_NEAR(s.event_vol_superlink_to_chan, delivered, 1e-12);
}

// A stream of three nodes (link 1, cells 1 and 2) draining into a lake on
// link 2 whose level (101 m) covers cell 2 (ground 100.2 m), which holds the
// stream's node 3: the lake takes that node, where a pipe outlet delivers.
class superlink_lake_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    make_grid(1, 8, 10.0, 110.0);
    for (int c = 2; c <= 7; c++) state->ground_elev[c] = 100.0 + 0.2 * (c - 1);
    const double nodes[4] = {103.0, 102.8, 102.6, 102.4};
    const std::string chan =
        "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 4\n"
        "CONNECT 1 2 0\nCONNECT 2 0 1 1\n" +
        route_test::trapezoid_link(1, nodes) +
        "LINK 2\nNODES 2\nLAKE\nMINWSE 99\nMAXWSE 105\nINITWSE 101\n"
        "NUMRATE 4\n100 0 0\n101 300 500\n102 1000 900\n104 3000 1100\n"
        "NUMPTS 6\n1 2 1 3 1 4 1 5 1 6 1 7\n";
    state->lakes_on = 1;
    ASSERT_TRUE(build(chan,
                      "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 1\nNUMNODES 2\n"
                      "LINKNODE 1 1 1.0\nLINKNODE 1 2 1.0\nCELLIJ 1 2\nNUMNODES 1\n"
                      "LINKNODE 1 3 1.0\n"))
        << setup_text;
  }
};

TEST_F(superlink_lake_test, an_outlet_on_a_node_the_lake_has_taken_feeds_the_lake) {
  // The inlet lies in cell 8; the outlet drains to node 3 of link 1.
  std::string text = one_superlink(2, 10, 999, 1, 3);
  text.replace(0, text.find('\n') + 1, sjunc(1, 113, 110, 1.0, 1, 1, 8, 0.5, 0.5));
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  model_state &s = *state;
  const superlink_network &net = pipes();
  double delivered = 0.0, lake_gain = 0.0;
  for (int i = 0; i < 40; i++) {
    s.sim_time += s.dt_days;
    s.ov_depth[8] = 0.1;
    superlink_step(s);
    delivered += net.call_to_chan_vol;
    const double before = s.chan.lake_volume[1];
    channel_step(s);
    lake_gain += s.chan.lake_volume[1] - before;
  }
  ASSERT_LT(s.chan.nx[1], 3) << "the lake took node 3";
  ASSERT_GT(delivered, 0.0);
  EXPECT_NEAR(lake_gain, delivered, 1e-6 * delivered);
  EXPECT_NEAR(s.superlink_chan_volume, delivered, 1e-6 * delivered);
}

TEST_F(superlink_step_test, without_channels_no_channel_stage_is_written) {
  state->chan_routing_on = 0;
  ASSERT_TRUE(set_up_pipes(one_superlink(1, 10, 11, 3, 3)));
  pipes().sjunc_chan_stage[2] = -7.0;
  step();
  EXPECT_EQ(pipes().sjunc_chan_stage[2], -7.0);
}

}  // namespace
