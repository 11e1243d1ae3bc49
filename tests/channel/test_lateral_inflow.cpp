#include <gtest/gtest.h>

#include <cmath>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

// Critical flow over a broad crest: q = (2/3)^1.5 sqrt(g) H^1.5 per metre of
// crest, and the cell spills over both banks of the node's length.
const double weir = 2.0 * std::pow(2.0 / 3.0, 1.5) * std::sqrt(9.81);

TEST(submergence_factor, table_points_and_interpolation) {
  struct row {
    double r, f;
  };
  const row rows[] = {
      {0.0, 1.0},   {0.5, 1.0},        {0.76, 1.0},
      {0.8, 0.947}, {0.80005, 0.947},  {0.9, 0.75 + (0.95 - 0.9) / (0.95 - 0.8) * 0.197},
      {0.95, 0.75}, {0.99999995, 0.0}, {-0.2, 0.0}};
  for (const row &r : rows) EXPECT_NEAR(submergence_factor(r.r), r.f, 1e-12) << r.r;
  EXPECT_NEAR(submergence_factor(0.9), 0.8157, 1e-4);
}

// One link of two nodes 50 m long whose first node runs through a cell of
// 1 m2 standing `ground_above_bed` above the bed.
class lateral_test : public routing_test {
 protected:
  void build_pair(double cell_size, double ground_above_bed, const std::string &cards = "") {
    chain_shape c;
    c.nodes = 2;
    c.bankfull = 1.0;
    c.link_cards = cards;
    make_grid(1, 1, cell_size, 0.0);
    ASSERT_TRUE(build(route_test::chain_text(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"))
        << setup_text;
    state->ground_elev[1] = state->chan.bel[1][1] + ground_above_bed;
  }
  double exchange(double dt) {
    double hb = 0.0;
    lateral_inflow(*state, dt, true, hb);
    head_bound = hb;
    return state->chan.qlat[1][1] * state->chan.dx[1];
  }
  double head_bound = 0.0;
};

TEST_F(lateral_test, cell_water_crosses_the_bank_as_a_weir) {
  build_pair(10.0, 2.0);
  state->ov_depth[1] = 0.1;
  const double q = exchange(1.0);
  const double expected = weir * 1.0 * 50.0 * std::pow(0.1, 1.5);
  EXPECT_NEAR(q, expected, 1e-9 * expected);
  EXPECT_NEAR(state->ov_depth[1], 0.1 - q / 100.0, 1e-15);
  EXPECT_DOUBLE_EQ(state->chan.gst_qlat[1][1], q);
}

TEST_F(lateral_test, a_cell_emptied_by_its_weir_gives_exactly_its_water) {
  build_pair(1.0, 2.0);
  state->ov_depth[1] = 0.1;
  EXPECT_DOUBLE_EQ(exchange(10.0), 0.1 * 1.0 / 10.0);
  EXPECT_EQ(state->ov_depth[1], 0.0);
}

TEST_F(lateral_test, a_head_boundary_cell_keeps_its_depth) {
  build_pair(10.0, 2.0);
  state->ov_depth[1] = 0.1;
  state->ov_boundary_on = 1;
  alloc_ivector_named(&state->boundary_type, 1, "boundary_type");
  state->boundary_type[1] = 2;
  const double expected = weir * 50.0 * std::pow(0.1, 1.5);
  EXPECT_NEAR(exchange(1.0), expected, 1e-9 * expected);
  EXPECT_EQ(state->ov_depth[1], 0.1);
}

TEST_F(lateral_test, an_overbank_spill_takes_at_most_its_share_of_the_water_above_the_bank) {
  // Ground at the bank top, the channel half a metre above it, a dry cell.
  build_pair(10.0, 1.0);
  state->overbank_flow_on = 1;
  channel_network &net = state->chan;
  net.yp[1][1] = net.bel[1][1] + 1.5;
  ex_section(net, 2);
  const double area_before = net.area[1][1];
  const double dt = 100.0;
  // Trapezoid of bottom 2 m and side slope 1: 5.25 - 3 m2 above the bank, over 50 m.
  const double above = (5.25 - 3.0) * 50.0;
  const double q = exchange(dt);
  EXPECT_NEAR(q, -above * 0.01 / dt, 1e-12);
  EXPECT_NEAR(state->ov_depth[1], above * 0.01 / 100.0, 1e-12);
  EXPECT_DOUBLE_EQ(net.area[1][1], area_before) << "the node's section comes back";
  EXPECT_LT(net.gst_qlat[1][1], 0.0);
}

TEST_F(lateral_test, a_spill_onto_a_head_boundary_cell_is_reported) {
  build_pair(10.0, 1.0);
  state->overbank_flow_on = 1;
  state->ov_boundary_on = 1;
  alloc_ivector_named(&state->boundary_type, 1, "boundary_type");
  state->boundary_type[1] = 9;
  channel_network &net = state->chan;
  net.yp[1][1] = net.bel[1][1] + 1.5;
  ex_section(net, 2);
  const double q = exchange(100.0);
  EXPECT_EQ(state->ov_depth[1], 0.0);
  EXPECT_NEAR(head_bound, -q * 100.0, 1e-12);
  EXPECT_GT(head_bound, 0.0);
}

TEST_F(lateral_test, a_dry_cell_gives_nothing) {
  build_pair(10.0, 2.0);
  EXPECT_EQ(exchange(1.0), 0.0);
}

}  // namespace
