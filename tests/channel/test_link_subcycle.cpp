// Links that take sub-steps of their own: a deep pool on a level bed that
// spills over the head of a steep reach, and an outlet link on a nearly flat
// bed below a steep feed. Their nearly flat surfaces would hold the whole
// network to short sub-steps; stepping on their own they settle on the
// friction slope of the flow through them (at the outlet, Manning's normal
// depth), come to rest flat when still, keep every drop, and give the same
// on one thread and on several.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "routing_fixture.h"

namespace {

constexpr double dx = 50.0, bottom = 4.0, side = 1.0, n = 0.035;

// Two trapezoid links of nodes of 50 m, 4 m bottom, side slope 1, n 0.035,
// link 1 draining into link 2, the outlet: per link its nodes, its bed slope
// and its first bed point.
struct two_links {
  int nodes[3];
  double slope[3];
  double first[3];  // m
};

std::string two_link_network(const two_links &c) {
  char buf[256];
  std::string t =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 2\nMAXNODES 13\n"
      "CONNECT 1 2 0\nCONNECT 2 0 1 1\n";
  for (int l = 1; l <= 2; l++) {
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %g\nNODES %d\nMANNINGS_N %g\nTRAPEZOID\n", l, dx,
                  c.nodes[l] + 1, n);
    t += buf;
    for (int p = 1; p <= c.nodes[l] + 1; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.12g\n", p,
                    c.first[l] - c.slope[l] * dx * (p - 1));
      t += buf;
      if (p == 1) {
        std::snprintf(buf, sizeof buf, "XSEC\nBOTTOM_WIDTH %g\nBANKFULL_DEPTH 5\nSIDE_SLOPE %g\n",
                      bottom, side);
        t += buf;
      }
    }
  }
  return t;
}

// Link 1: 8 nodes on a bed of slope pool_slope; link 2: 12 nodes on a 1 %
// bed, its first bed point `sill` above link 1's last. Link 1's first node
// receives the inflow.
struct spill_case {
  const char *name;
  double pool_slope;
  double sill;         // m
  double depth;        // m, link 1's depth at the start
  double reach_depth;  // m, link 2's
};

std::string spill_network(const spill_case &c) {
  return two_link_network({{0, 8, 12},
                           {0.0, c.pool_slope, 0.01},
                           {0.0, 100.0 + c.pool_slope * dx * 8, 100.0 + c.sill}});
}

double conveyance(double y) {
  const double a = (bottom + side * y) * y;
  const double p = bottom + 2.0 * y * std::sqrt(1.0 + side * side);
  return a * std::pow(a / p, 2.0 / 3.0) / n;
}

// Link 1: a feed of 8 nodes on a 1 % bed, its last bed point `sill` above
// link 2's first; link 2, the outlet: 12 nodes on a bed of slope
// outlet_slope, its last node passing its water at the normal depth of its
// last face's slope or holding an imposed stage. Link 1's first node
// receives the inflow.
std::string outlet_pool_network(double outlet_slope, double sill) {
  return two_link_network(
      {{0, 8, 12}, {0.0, 0.01, outlet_slope}, {0.0, 100.0 + sill + 0.01 * dx * 8, 100.0}});
}

const spill_case steep = {"steep reach", 0.01, 0.0, 0.1, 0.1};
const spill_case level_pool = {"level pool", 0.0, 2.8, 3.0, 0.1};

class link_subcycle_test : public route_test::routing_test {
 protected:
  void build_spill(const spill_case &c, double q) {
    make_grid(1, 1, 10.0, 300.0);
    ASSERT_TRUE(build(spill_network(c),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"))
        << setup_text;
    channel_network &net = state->chan;
    for (int l = 1; l <= 2; l++)
      for (int k = 1; k <= net.nx[l]; k++)
        net.yp[k][l] = net.bel[k][l] + (l == 1 ? c.depth : c.reach_depth);
    ex_section(net, 2);
    ex_section(net, 1);
    state->first_order_chan_q = q;
    net.chan_routing_active = 1;
  }
  // The outlet pool with the feed `feed_depth` deep (its surface no lower
  // than the outlet's first node) and the outlet's surface `depth` above
  // its bed, or at `level` where that is higher; the feed falls freely into
  // the outlet unless a sill lower than 3 m is given.
  void build_outlet_pool(double outlet_slope, double feed_depth, double depth, double level,
                         double q, double sill = 3.0) {
    make_grid(1, 1, 10.0, 300.0);
    ASSERT_TRUE(build(outlet_pool_network(outlet_slope, sill),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"))
        << setup_text;
    channel_network &net = state->chan;
    for (int k = 1; k <= net.nx[1]; k++) net.yp[k][1] = std::max(net.bel[k][1] + feed_depth, level);
    for (int k = 1; k <= net.nx[2]; k++) net.yp[k][2] = std::max(net.bel[k][2] + depth, level);
    ex_section(net, 2);
    ex_section(net, 1);
    state->first_order_chan_q = q;
    net.chan_routing_active = 1;
  }
  // Runs `steps` channel steps; gives the seconds routed.
  double run(int steps) {
    double routed = 0.0;
    for (int i = 0; i < steps; i++) {
      step();
      routed += state->chan_route.routed_seconds;
    }
    return routed;
  }
};

// A steady inflow through the pool: between two nodes its surface falls by
// the friction slope (q / K)^2 over dx (K of the upstream node, which the
// flow leaves), across the junction too, never rising; the outlet passes the
// inflow, and what came in is held or has left. The pool takes no more
// network sub-steps than half again what the network takes with a steep
// reach in its place (on the network's own sub-step it would take more than
// ten times as many).
TEST_F(link_subcycle_test, a_level_pool_settles_on_its_friction_slope_without_holding_the_network) {
  const spill_case cases[2] = {steep, level_pool};
  const double q = 1.0;  // m3/s
  long substeps[2] = {};
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(cases[r].name);
    TearDown();
    SetUp();
    build_spill(cases[r], q);
    const double start = storage();
    const double in = q * run(600);
    ASSERT_FALSE(failed());
    EXPECT_NEAR(storage() + state->outlet_volume_run, start + in, 1e-9 * in);
    EXPECT_NEAR(state->q_out, q, 1e-3 * q);
    substeps[r] = state->chan_route.substep_count;
  }
  const channel_network &net = state->chan;
  for (int k = 1; k <= net.nx[1]; k++) {
    const bool last = k == net.nx[1];
    const double below = last ? net.yp[1][2] : net.yp[k + 1][1];
    const double fall = dx * std::pow(q / conveyance(net.chan_depth[k][1]), 2.0);
    EXPECT_NEAR(net.yp[k][1] - below, fall, 0.03 * fall) << "node " << k;
  }
  EXPECT_LE(substeps[1], substeps[0] + substeps[0] / 2) << substeps[0];
}

// A still pool below the spill, disturbed by a 1 cm bump at one node: the
// bump spreads out and the surface comes to rest flat, with not a drop lost
// and nothing over the spill.
TEST_F(link_subcycle_test, a_disturbed_still_pool_comes_to_rest_flat) {
  spill_case still = level_pool;
  still.depth = 2.5;
  still.reach_depth = 0.0;
  build_spill(still, 0.0);
  channel_network &net = state->chan;
  net.yp[3][1] += 0.01;
  ex_section(net, 2);
  ex_section(net, 1);
  const double start = storage();
  run(300);
  ASSERT_FALSE(failed());
  std::vector<double> surface;
  for (int k = 1; k <= net.nx[1]; k++) surface.push_back(net.yp[k][1]);
  const auto [low, high] = std::minmax_element(surface.begin(), surface.end());
  EXPECT_LT(*high - *low, 0.002) << "lowest " << *low << ", highest " << *high;
  EXPECT_NEAR(storage(), start, 1e-9 * start);
  EXPECT_EQ(state->outlet_volume_run, 0.0);
}

// A steady inflow into an outlet link on a bed of 0.004 %, whose nearly
// flat surface would hold the network to a fortieth of the sub-step the
// feed's velocity allows: every node of the outlet settles at Manning's
// normal depth of the bed slope, which its last node passes the inflow at;
// what came in is held or has left; and the network takes no more sub-steps
// than half again what it takes with a steep outlet in its place.
TEST_F(link_subcycle_test, an_outlet_pool_settles_at_its_normal_depth_without_holding_the_network) {
  struct outlet_case {
    const char *name;
    double slope;
  };
  const outlet_case cases[2] = {{"steep outlet", 0.01}, {"flat outlet", 4e-5}};
  const double q = 1.0;  // m3/s
  long substeps[2] = {};
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(cases[r].name);
    TearDown();
    SetUp();
    const double normal = route_test::normal_depth(q, bottom, side, n, cases[r].slope);
    build_outlet_pool(cases[r].slope, 0.2, normal + 0.1, 0.0, q);
    const double start = storage();
    const double in = q * run(2000);
    ASSERT_FALSE(failed());
    EXPECT_NEAR(storage() + state->outlet_volume_run, start + in, 1e-9 * in);
    EXPECT_NEAR(state->q_out, q, 1e-3 * q);
    const channel_network &net = state->chan;
    for (int k = 1; k <= net.nx[2]; k++)
      EXPECT_NEAR(net.chan_depth[k][2], normal, 0.01 * normal) << "node " << k;
    substeps[r] = state->chan_route.substep_count;
  }
  EXPECT_LE(substeps[1], substeps[0] + substeps[0] / 2) << substeps[0];
}

// A still outlet pool on a level bed, disturbed by a 1 cm bump at one node:
// the bump spreads out and the surface comes to rest flat. Without an
// imposed stage the level last face passes nothing and not a drop is lost;
// under an imposed stage the last node holds it, passes on what reaches it,
// and the pool comes to rest at the stage with every drop held or gone out.
// Where the pool backs up into the feed, the two step on their own together
// and come to rest as one pool. None of them holds the network's sub-step.
TEST_F(link_subcycle_test, a_disturbed_still_outlet_pool_comes_to_rest_flat) {
  struct still_case {
    const char *name;
    int stage;    // the outlet holds an imposed stage
    double sill;  // m, the feed's last bed point above the outlet's first
  };
  const still_case cases[3] = {
      {"level last face", 0, 3.0}, {"imposed stage", 1, 3.0}, {"backwater into the feed", 0, 0.5}};
  const double level = 102.5;  // m, 2.5 m above the outlet's bed
  for (const still_case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build_outlet_pool(0.0, 0.0, 0.0, level, 0.0, c.sill);
    state->head_bound_on = c.stage;
    state->bound_depth = level - 100.0;
    channel_network &net = state->chan;
    net.yp[5][2] += 0.01;
    ex_section(net, 2);
    ex_section(net, 1);
    const double start = storage();
    run(300);
    ASSERT_FALSE(failed());
    std::vector<double> surface;
    for (int l = 1; l <= 2; l++)
      for (int k = 1; k <= net.nx[l]; k++)
        if (net.chan_depth[k][l] > 0.0) surface.push_back(net.yp[k][l]);
    const auto [low, high] = std::minmax_element(surface.begin(), surface.end());
    EXPECT_LT(*high - *low, 0.002) << "lowest " << *low << ", highest " << *high;
    EXPECT_NEAR(storage() + state->outlet_volume_run, start, 1e-9 * start);
    // On the network's sub-step the pool would take over a hundred a step.
    EXPECT_LE(state->chan_route.substep_count, 2 * 300);
    if (c.stage) {
      EXPECT_NEAR(net.yp[net.nx[2]][2], level, 1e-12);
      EXPECT_NEAR(*low, level, 0.002);
    } else {
      EXPECT_EQ(state->outlet_volume_run, 0.0);
    }
  }
}

// The pools' own steps, their depths and discharges are the same on one
// thread and on several: a pool above a reach, a flat outlet, an outlet
// pool under an imposed stage, and one that backs up into its feed.
TEST_F(link_subcycle_test, the_pools_do_not_depend_on_the_thread_count) {
  const char *const names[4] = {"pool above a reach", "flat outlet", "outlet under a stage",
                                "outlet backing into its feed"};
  for (int c = 0; c < 4; c++) {
    SCOPED_TRACE(names[c]);
    route_test::route_run runs[2];
    const int threads[2] = {1, std::min(4, omp_get_num_procs())};
    for (int r = 0; r < 2; r++) {
      TearDown();
      SetUp();
      omp_set_num_threads(threads[r]);
      if (c == 0) build_spill(level_pool, 1.0);
      if (c == 1) build_outlet_pool(4e-5, 0.2, 1.5, 0.0, 1.0);
      if (c == 2) build_outlet_pool(0.0, 0.2, 0.0, 102.5, 1.0);
      if (c == 3) build_outlet_pool(0.0, 0.2, 0.0, 102.5, 1.0, 0.5);
      state->head_bound_on = c == 2;
      state->bound_depth = 2.5;
      loop_grain_override = 1;  // the routing loops run parallel on two links
      runs[r].outlet = run(100);
      ASSERT_FALSE(failed());
      keep_end(runs[r]);
    }
    route_test::expect_same_run(runs[0], runs[1], threads[1]);
  }
}

}  // namespace
