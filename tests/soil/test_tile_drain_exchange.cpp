// The tile-drain exchange of leaky pipes: which drains take aquifer water,
// where that water is booked, its growth with the head over the drain and
// the drain's share of the cell, and a drain below the aquifer bottom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channel/superlink_fixture.h"
#include "soil/soil.h"

namespace {

using namespace pipe_test;

class tile_drain_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    prepare();
  }
  // A fresh state on the 3 x 3 grid with a water table and an aquifer bottom.
  void prepare() {
    state = std::make_unique<model_state>();
    state->quiet = 1;
    make_grid(3, 3, 10.0, 103.0);
    set_clock(5.0);
    for (double **p : {&state->elevgw, &state->bottom_elev})
      alloc_vector_named(p, state->num_cells, "cells");
    for (int c = 1; c <= state->num_cells; c++) state->bottom_elev[c] = 90.0;
  }

  // A leaky superlink of two 10 m pipes (0.2 m, 1 cm/h, 20 m spacing) whose
  // inverts lie 3 m below the ground; its first pipe runs through cell 5
  // with the given share.
  bool set_up(double share, int drainmod = 0) {
    state->superlink_drainmod_on = drainmod;
    std::string text = one_superlink(2, 10, 11, 3, 3);
    text.replace(text.find("PIPE"), std::string::npos,
                 pipe(1, 10, 0.01, 0.2, 1, 0, 0.013, 1.0, 20.0) +
                     pipe(2, 10, 0.01, 0.2, 1, 0, 0.013, 1.0, 20.0));
    return set_up_pipes(text, "GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 2 2\nNUMPIPES 1\nSPIPE 1 1 " +
                                  std::to_string(share) + "\n");
  }

  // Drain water surface of the pair: 3 m below the cell's ground plus the
  // mean depth of its two nodes.
  double drain_surface() const {
    const superlink_network &net = state->superlink;
    return 103.0 - 3.0 + (net.slink_node_depth[1][1] + net.slink_node_depth[2][1]) / 2;
  }
};

TEST_F(tile_drain_test, only_drains_below_the_water_table_take_water) {
  ASSERT_TRUE(set_up(0.5)) << setup_text;
  superlink_network &net = pipes();
  for (const double above : {-0.5, 0.0}) {
    for (int c = 1; c <= 9; c++) state->elevgw[c] = drain_surface() + above;
    EXPECT_EQ(tile_drain_exchange(*state), 0) << above;
    EXPECT_EQ(net.Q_tile_grid[5], 0.0);
  }
  double last = 0.0;
  for (const double above : {0.2, 0.5, 1.0}) {
    state->elevgw[5] = drain_surface() + above;
    net.Q_tile_grid[5] = 0.0;
    EXPECT_EQ(tile_drain_exchange(*state), 1);
    const double q = net.Q_tile_grid[5];
    EXPECT_GT(q, last) << above;  // more head over the drain, more flow
    EXPECT_EQ(net.superlink_tile_flow[1][1], q);
    EXPECT_EQ(net.superlink_tile_flow[2][1], 0.0);
    last = q;
  }
}

TEST_F(tile_drain_test, the_flow_follows_the_share_of_the_drain_in_the_cell) {
  for (const int drainmod : {0, 1}) {
    double flows[2] = {};
    for (int run = 0; run < 2; run++) {
      prepare();
      ASSERT_TRUE(set_up(run == 0 ? 0.25 : 0.5, drainmod)) << setup_text;
      state->elevgw[5] = drain_surface() + 0.6;
      EXPECT_EQ(tile_drain_exchange(*state), 1);
      flows[run] = pipes().Q_tile_grid[5];
    }
    EXPECT_GT(flows[0], 0.0);
    EXPECT_NEAR(flows[1], 2 * flows[0], 1e-15) << drainmod;
  }
}

// Hooghoudt's steady drainage: per metre of drain q = (8 K de h + 4 K h^2) / L
// with the head h over the drain's water surface, the spacing L and the
// equivalent depth de of the drain's half-spacing over an aquifer 10 m deep
// (deep enough that the series term is below 1e-5).
TEST_F(tile_drain_test, one_cell_drains_as_hooghoudt_says) {
  ASSERT_TRUE(set_up(0.5)) << setup_text;
  const double h = 0.6, k = 0.01 / 3600.0;  // m; 1 cm/h in m/s
  const double spacing = 20.0, diameter = 0.2, length = 10.0, share = 0.5;
  state->elevgw[5] = drain_surface() + h;
  EXPECT_EQ(tile_drain_exchange(*state), 1);
  const double pi = 3.14159265358979, half = spacing / 2;
  const double de = (pi * half / 8) / std::log(half / (pi * diameter / 2));
  const double per_metre = (8 * k * de * h + 4 * k * h * h) / spacing;
  EXPECT_NEAR(pipes().Q_tile_grid[5], per_metre * length * share, 2e-3 * per_metre * length);
}

TEST_F(tile_drain_test, a_drain_below_the_aquifer_bottom_stops_the_exchange) {
  ASSERT_TRUE(set_up(0.5)) << setup_text;
  state->bottom_elev[5] = 101.0;
  state->elevgw[5] = 102.0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(tile_drain_exchange(*state), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Node elevation must be above bottom of groundwater media: Link 1 Node 1"),
            std::string::npos);
  EXPECT_EQ(global_error.code, 131);
}

TEST_F(tile_drain_test, the_pipe_step_carries_the_drain_water_and_books_it) {
  ASSERT_TRUE(set_up(0.5)) << setup_text;
  state->water_table_on = 1;
  superlink_network &net = pipes();
  double carried = 0.0;
  for (int i = 0; i < 20; i++) {
    state->elevgw[5] = drain_surface() + 0.8;
    state->sim_time += state->dt_days;
    superlink_step(*state);
    carried += 5.0 * net.superlink_tile_flow[1][1];
  }
  const model_state &s = *state;
  EXPECT_GT(carried, 0.0);
  // The step's length comes from Julian dates: 5 s to some 1e-5 s.
  EXPECT_NEAR(s.event_vol_gw_to_tile, carried, 1e-4 * carried);
  EXPECT_EQ(net.vol_tile_grid[5], s.event_vol_gw_to_tile);
  // Drain water = water out of the outlet + water still in the pipes.
  EXPECT_NEAR(s.run_vol_drain_init + s.run_vol_gw_to_tile + s.run_vol_drain_cleanup,
              s.run_vol_drain_outside + s.drain_vol_remaining, 1e-9 * carried);
}

}  // namespace
