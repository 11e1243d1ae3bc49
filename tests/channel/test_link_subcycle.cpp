// Links that take sub-steps of their own: a deep pool on a level bed that
// spills over the head of a steep reach. Its nearly flat surface would hold
// the whole network to short sub-steps; stepping on its own it settles on
// the friction slope of the flow through it, comes to rest flat when still,
// keeps every drop, and gives the same on one thread and on several.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "routing_fixture.h"

namespace {

// Link 1: 8 nodes of 50 m, 4 m bottom, side slope 1, n 0.035, on a bed of
// slope pool_slope; link 2: 12 nodes of 50 m of the same section on a 1 %
// bed, its first bed point `sill` above link 1's last. Link 1's first node
// receives the inflow. With more pools, pools 1 to `pools` (8, 5 and 11
// nodes) all spill into the reach, the last link.
struct spill_case {
  const char *name;
  double pool_slope;
  double sill;         // m
  double depth;        // m, link 1's depth at the start
  double reach_depth;  // m, link 2's
};
constexpr double dx = 50.0, bottom = 4.0, side = 1.0, n = 0.035;

std::string spill_network(const spill_case &c, int pools = 1) {
  char buf[256];
  const int links = pools + 1;
  std::snprintf(buf, sizeof buf,
                "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS %d\nMAXNODES 13\n", links);
  std::string t = buf;
  for (int l = 1; l <= pools; l++) {
    std::snprintf(buf, sizeof buf, "CONNECT %d %d 0\n", l, links);
    t += buf;
  }
  std::snprintf(buf, sizeof buf, "CONNECT %d 0 %d", links, pools);
  t += buf;
  for (int l = 1; l <= pools; l++) {
    std::snprintf(buf, sizeof buf, " %d", l);
    t += buf;
  }
  t += "\n";
  const int pool_nodes[3] = {8, 5, 11};
  for (int l = 1; l <= links; l++) {
    const bool reach = l == links;
    const int nodes = reach ? 12 : pool_nodes[l - 1];
    const double slope = reach ? 0.01 : c.pool_slope;
    const double first = reach ? 100.0 + c.sill : 100.0 + c.pool_slope * dx * nodes;
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %g\nNODES %d\nMANNINGS_N %g\nTRAPEZOID\n", l, dx,
                  nodes + 1, n);
    t += buf;
    for (int p = 1; p <= nodes + 1; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.12g\n", p, first - slope * dx * (p - 1));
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

double conveyance(double y) {
  const double a = (bottom + side * y) * y;
  const double p = bottom + 2.0 * y * std::sqrt(1.0 + side * side);
  return a * std::pow(a / p, 2.0 / 3.0) / n;
}

const spill_case steep = {"steep reach", 0.01, 0.0, 0.1, 0.1};
const spill_case level_pool = {"level pool", 0.0, 2.8, 3.0, 0.1};

class link_subcycle_test : public route_test::routing_test {
 protected:
  void build_spill(const spill_case &c, double q, int pools = 1) {
    make_grid(1, 1, 10.0, 300.0);
    ASSERT_TRUE(build(spill_network(c, pools),
                      "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"))
        << setup_text;
    channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++)
        net.yp[k][l] = net.bel[k][l] + (l < net.links ? c.depth : c.reach_depth);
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

// The pools' own steps, their depths and discharges are the same on one
// thread and on several (which share out the pools that step on their own
// by their costs, three pools of different lengths on two and on four
// threads), and in the base form of the wide loops and the widest form the
// processor has.
TEST_F(link_subcycle_test, the_pool_does_not_depend_on_the_thread_count) {
  struct run_case {
    int threads;
    bool base_only;
  };
  const int most = std::min(4, omp_get_num_procs());
  const run_case cases[4] = {{1, true}, {most, false}, {std::min(2, most), false}, {1, false}};
  for (const int pools : {1, 3}) {
    SCOPED_TRACE(pools);
    route_test::route_run runs[4];
    for (int r = 0; r < 4; r++) {
      TearDown();
      SetUp();
      omp_set_num_threads(cases[r].threads);
      base_instructions_only = cases[r].base_only;
      build_spill(level_pool, 1.0, pools);
      loop_grain_override = 1;  // the routing loops run parallel on two links
      runs[r].outlet = run(100);
      base_instructions_only = false;
      ASSERT_FALSE(failed());
      keep_end(runs[r]);
      // Every pool steps on its own.
      EXPECT_EQ(static_cast<int>(state->chan_route.sub_links.size()), pools);
    }
    for (int r = 1; r < 4; r++) route_test::expect_same_run(runs[0], runs[r], cases[r].threads);
  }
}

}  // namespace
