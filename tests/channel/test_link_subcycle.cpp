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
// receives the inflow.
struct spill_case {
  const char *name;
  double pool_slope;
  double sill;         // m
  double depth;        // m, link 1's depth at the start
  double reach_depth;  // m, link 2's
};
constexpr double dx = 50.0, bottom = 4.0, side = 1.0, n = 0.035;

std::string spill_network(const spill_case &c) {
  char buf[256];
  std::string t =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 2\nMAXNODES 13\n"
      "CONNECT 1 2 0\nCONNECT 2 0 1 1\n";
  const int nodes[3] = {0, 8, 12};
  const double slope[3] = {0.0, c.pool_slope, 0.01};
  const double first[3] = {0.0, 100.0 + c.pool_slope * dx * nodes[1], 100.0 + c.sill};
  for (int l = 1; l <= 2; l++) {
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %g\nNODES %d\nMANNINGS_N %g\nTRAPEZOID\n", l, dx,
                  nodes[l] + 1, n);
    t += buf;
    for (int p = 1; p <= nodes[l] + 1; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.12g\n", p,
                    first[l] - slope[l] * dx * (p - 1));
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

// The pool's own steps, its depths and discharges are the same on one
// thread and on several, and in the base form of the wide loops and the
// widest form the processor has.
TEST_F(link_subcycle_test, the_pool_does_not_depend_on_the_thread_count) {
  struct run_case {
    int threads;
    bool base_only;
  };
  const run_case cases[3] = {{1, true}, {std::min(4, omp_get_num_procs()), false}, {1, false}};
  route_test::route_run runs[3];
  for (int r = 0; r < 3; r++) {
    TearDown();
    SetUp();
    omp_set_num_threads(cases[r].threads);
    base_instructions_only = cases[r].base_only;
    build_spill(level_pool, 1.0);
    loop_grain_override = 1;  // the routing loops run parallel on two links
    runs[r].outlet = run(100);
    base_instructions_only = false;
    ASSERT_FALSE(failed());
    keep_end(runs[r]);
  }
  for (int r = 1; r < 3; r++) route_test::expect_same_run(runs[0], runs[r], cases[r].threads);
}

}  // namespace
